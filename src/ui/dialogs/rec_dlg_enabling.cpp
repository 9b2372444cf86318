#include "rec_dlg_enabling.h"

namespace qorlum::ui {

namespace {

// Record and Play as the set-up, New User Message and Delete Message set them: each needs a
// chosen device, and neither is offered while the dialog records or plays.
void set_by_devices(rec_enabling& e, const rec_view& v) {
    const bool idle = v.mode == rec_mode::idle;
    e.record = idle && v.input_chosen;
    e.play = idle && v.output_chosen;
}

} // namespace

rec_enabling_change next_enabling(rec_enabling now, rec_event e, const rec_view& v) {
    rec_enabling_change out{now, rec_focus::unchanged};
    rec_enabling& b = out.enabling;
    switch (e) {
    case rec_event::setup:
        b = {};
        if (v.row_selected) {
            set_by_devices(b, v);
            b.delete_message = b.edit = true;
        }
        break;
    case rec_event::recording_started:
        b.record = b.play = b.delete_message = false;
        b.stop = true;
        out.focus = rec_focus::stop;
        break;
    case rec_event::playback_started:
        b.record = b.play = false;
        b.stop = true;
        out.focus = rec_focus::stop;
        break;
    case rec_event::stopped_recording:
    case rec_event::stopped_playback:
        if (e == rec_event::stopped_recording) {
            b.delete_message = v.row_selected;
        }
        // Record and Play come back whenever a row is selected, a device chosen or not: without
        // one they do nothing when clicked.
        if (v.row_selected) {
            b.record = b.play = true;
            out.focus = rec_focus::play;
        } else {
            out.focus = rec_focus::list;
        }
        b.stop = false;
        break;
    case rec_event::message_added:
        b.delete_message = b.edit = true;
        if (v.mode == rec_mode::idle) {
            set_by_devices(b, v);
        }
        break;
    case rec_event::message_deleted:
        if (v.row_selected) {
            b.delete_message = b.edit = true;
            set_by_devices(b, v);
        } else {
            b.delete_message = b.edit = b.record = b.play = false;
            out.focus = rec_focus::list;
        }
        b.stop = v.mode != rec_mode::idle;
        break;
    case rec_event::device_picked:
        // A device chosen after the set-up found none offers the command it serves.
        if (v.mode == rec_mode::idle && v.row_selected) {
            b.record = b.record || v.input_chosen;
            b.play = b.play || v.output_chosen;
        }
        break;
    }
    return out;
}

} // namespace qorlum::ui
