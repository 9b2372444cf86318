// A radio button whose mark only the program sets: a click reports itself and changes nothing,
// so the handler decides which button is marked.
#pragma once

#include <QRadioButton>

namespace qorlum::ui {

class plain_radio_button : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

} // namespace qorlum::ui
