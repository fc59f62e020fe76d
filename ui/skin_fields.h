#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// The input fields of the skinned dialogs: amber fields with the sunken edge of
// the original controls, and captions on the skin colour.
namespace skin_fields {

// Base, button and window in the field colour, the selection in the skin's brown.
void set_field_palette(QWidget* widget);
// The style of a field of the widget class `type`: its colour and sunken edge.
QString field_style(const char* type);
QLabel* caption(QWidget* parent, const char* caption_text, int x, int y, int w, int h);
QLineEdit* line_edit(QWidget* parent, int x, int y, int w, int h);
// Editable, inserting nothing on its own, completing with the case the user typed.
QComboBox* combo_box(QWidget* parent, int x, int y, int w, int h);

} // namespace skin_fields
