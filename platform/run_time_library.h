#pragma once

// A library the program opens when it first needs it instead of linking it: FFmpeg,
// libcurl and SDL2 each bring tens of shared objects that, linked, the loader mapped
// and relocated before main. Opened on its own (RTLD_LOCAL), its objects stay out of
// the program's lookup scope. Each has a table of the functions we call, filled by
// the `open` it is made with.

#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <mutex>

class RunTimeLibrary {
public:
    using Category = const QLoggingCategory& (*)();
    // `name` names it in the developer log (under `category` when it cannot be
    // opened); `open` opens it and fills its table, and says what is missing, or
    // nothing.
    RunTimeLibrary(const char* name, Category category, QString (*open)());

    // Opens it once: the first caller loads it, the others wait for it. False when
    // it cannot be opened. Any thread.
    bool load();
    // Whether it is open already; never waits. Any thread.
    bool loaded() const { return ready_.load(std::memory_order_acquire); }

    // One shared object, with the flags above; null, with `failure` saying why, when
    // it cannot be opened.
    static void* open_object(const char* soname, QString& failure);
    // One function of an opened object into its pointer; false when it is not there.
    template <typename Function>
    static bool find(void* object, const char* symbol, Function*& into)
    {
        into = reinterpret_cast<Function*>(find_symbol(object, symbol));
        return into != nullptr;
    }

private:
    static void* find_symbol(void* object, const char* symbol);
    void open_once();

    const char* name_;
    Category category_;
    QString (*open_)();
    std::atomic<bool> ready_{false};
    std::once_flag once_;
};
