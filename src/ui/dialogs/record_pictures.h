// Pictures of the record dialog and of the processing box, as the documentation shows them:
// the dialog over an installation's user messages with its meter at a level, the box as it
// stands while a recording is levelled.
//
// Nothing of the installation changes: the record dialog makes a new user message when the
// installation has none, so it is drawn over a copy of the state file in a temporary directory
// that goes with the picture.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <filesystem>

namespace qorlum {
class event_host;
class sound_devices;
} // namespace qorlum

namespace qorlum::ui {

// A window drawn offscreen: its client area, and its caption and font for the frame around it.
struct window_picture {
    QImage client;
    QString caption;
    QFont font;
};

// The level the record dialog's meter shows in its picture: speech at a good level.
inline constexpr std::int8_t pictured_record_level = 6;

window_picture record_dialog_picture(const std::filesystem::path& installation,
                                     sound_devices& devices, event_host& events,
                                     std::int8_t level = pictured_record_level);
window_picture processing_box_picture(event_host& events);

} // namespace qorlum::ui
