#pragma once

#include <QString>

class QWidget;

// The message boxes of the station list and the editor. Texts keep their CR LF
// line breaks as written; the boxes show them as plain line breaks.
class Prompter {
public:
    static constexpr const char* k_caption = "Ondari";

    // The picture beside a question: none, or the stop sign of an error.
    enum class Sign { none, stop };

    virtual ~Prompter() = default;
    virtual void inform(QWidget* parent, const QString& caption, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& caption, const QString& text, Sign sign = Sign::none) = 0;

    // Message boxes, unless another prompter was put in place (tests answer
    // without a modal loop).
    static Prompter& current();
    // nullptr brings the message boxes back; returns the one it replaces.
    static Prompter* set_current(Prompter* prompter);
};

// Shows nothing and answers every question with No: for runs without a user
// (benchmarks, offscreen tests), where a modal box would wait for ever.
class QuietPrompter : public Prompter {
public:
    void inform(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&, Sign) override { return false; }
};
