#include "typed_limit_edit.h"

#include <QValidator>

#include <algorithm>

namespace qorlum::ui {

namespace {

class length_validator : public QValidator {
public:
    length_validator(const int& longest, QObject* parent) : QValidator(parent), longest_(longest) {}

    State validate(QString& input, int&) const override {
        if (input.size() > longest_) {
            return Invalid;
        }
        for (QChar c : input) {
            if (c.unicode() > 0xFF) {
                return Invalid;
            }
        }
        return Acceptable;
    }

private:
    const int& longest_;
};

} // namespace

typed_limit_edit::typed_limit_edit(int most_typed, QWidget* parent)
    : QLineEdit(parent), most_typed_(most_typed), longest_(most_typed) {
    setValidator(new length_validator(longest_, this));
    // A change is checked against the bound before it and only then reported here, so a text
    // the user shortened may not grow back past the limit.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        longest_ = std::max(most_typed_, std::min(longest_, static_cast<int>(text.size())));
    });
}

void typed_limit_edit::show_text(const QString& text) {
    longest_ = std::max(most_typed_, static_cast<int>(text.size()));
    setText(text);
}

} // namespace qorlum::ui
