#include "typed_limit_edit.h"

#include <QValidator>

#include <algorithm>

namespace qorlum::ui {

namespace {

class length_validator : public QValidator {
public:
    length_validator(const int& longest, const int& current, QObject* parent)
        : QValidator(parent), longest_(longest), current_(current) {}

    // A change that would make the text too long is refused, as a typed character past the
    // limit is; of a longer insertion (a paste) what fits is kept, as typing it character by
    // character would keep it. The characters dropped are the last ones inserted, just before
    // the cursor (the edit takes the text changed here).
    State validate(QString& input, int& pos) const override {
        for (QChar c : input) {
            if (c.unicode() > 0xFF) {
                return Invalid;
            }
        }
        const auto excess = static_cast<int>(input.size()) - longest_;
        if (excess <= 0) {
            return Acceptable;
        }
        const auto inserted = static_cast<int>(input.size()) - current_;
        if (inserted <= excess || pos < excess) {
            return Invalid; // nothing of it fits
        }
        input.remove(pos - excess, excess);
        pos -= excess;
        return Acceptable;
    }

private:
    const int& longest_;
    const int& current_;
};

} // namespace

typed_limit_edit::typed_limit_edit(int most_typed, QWidget* parent)
    : QLineEdit(parent), most_typed_(most_typed), longest_(most_typed) {
    setValidator(new length_validator(longest_, current_, this));
    // A change is checked against the bound before it and only then reported here, so a text
    // the user shortened may not grow back past the limit.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        longest_ = std::max(most_typed_, std::min(longest_, static_cast<int>(text.size())));
        current_ = static_cast<int>(text.size());
    });
    // A paste the validator cut is set as a new text, which clears the modified flag: it is the
    // user's edit all the same.
    connect(this, &QLineEdit::textEdited, this, [this] { setModified(true); });
}

void typed_limit_edit::show_text(const QString& text) {
    longest_ = std::max(most_typed_, static_cast<int>(text.size()));
    current_ = static_cast<int>(text.size());
    setText(text);
}

} // namespace qorlum::ui
