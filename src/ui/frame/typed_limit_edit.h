// An edit that holds what the user types to a number of characters, yet shows whole a longer
// text that the program puts in. A stored name may be longer than the edit lets anyone type (29
// characters from a pack against 27 typed), and a plain line edit's maxLength would cut it the
// moment it is shown. Here the user may shorten such a text but never lengthen it, and once it
// is within the limit the limit holds, as an edit whose text limit is below its text does. A
// pasted text is cut to what fits, as typing it would be.
//
// The texts are 8-bit (Latin-1) like every stored text, so characters beyond Latin-1 are
// refused as they are typed or pasted rather than turned into "?" when the text is stored.
#pragma once

#include <QLineEdit>

namespace qorlum::ui {

class typed_limit_edit : public QLineEdit {
    Q_OBJECT
public:
    typed_limit_edit(int most_typed, QWidget* parent);

    // Shows `text` whole, however long, and leaves the modified flag clear.
    void show_text(const QString& text);

private:
    int most_typed_;
    int longest_;     // the most characters the text may hold now
    int current_ = 0; // the characters it holds
};

} // namespace qorlum::ui
