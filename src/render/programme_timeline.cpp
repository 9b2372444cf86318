/*
 * Writes the SVG from top to bottom as text, wrapping the programme into rows of equal scale.
 * write_timeline_svg works out the scale and the number of rows, then fills a row_view for each
 * row and hands it to the four drawing functions. They place everything through row_view::x, which
 * turns a sample into a horizontal position and holds it inside the row. Their order matters,
 * because SVG paints later elements over earlier ones, so the backgrounds come first.
 */
#include "programme_timeline.h"

#include "text/markup_text.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>

namespace qorlum::render {

namespace {

constexpr double rate = 11025.0;
constexpr double left = 90; // room for the lane names
constexpr double right = 40;
constexpr double row_width = 1200;            // pixels of time in one row
constexpr std::int64_t row_seconds = 10 * 60; // a longer render wraps into rows of 10 minutes
// Within a row, from its top.
constexpr double music_top = 10;
constexpr double music_height = 80;
constexpr double message_top = 100;
constexpr double message_height = 22;
// The offsets build on each other: the axis lies at 136, the names start at 162 and a row is 312
// high, so moving the message lane moves all that is below it.
constexpr double axis_y = message_top + message_height + 14;
constexpr double name_top = axis_y + 26; // the names hang below the axis labels
// 150 pixels of height hold about 173 pixels of text slanted at 60 degrees.
constexpr double row_height = name_top + 150;
constexpr double title_height = 30;

std::string clock_text(std::int64_t epoch, bool seconds) {
    const auto t = static_cast<std::time_t>(epoch);
    std::tm local{};
    localtime_r(&t, &local);
    std::array<char, 16> text{};
    std::strftime(text.data(), text.size(), seconds ? "%H:%M:%S" : "%H:%M", &local);
    return text.data();
}

// One row of the picture: the samples it covers, its top edge and its time scale.
struct row_view {
    std::int64_t from = 0; // samples
    std::int64_t to = 0;
    double top = 0;
    double pixels_per_second = 0;

    // Samples outside the row land on its nearer edge, so callers can pass a message's start or
    // end from another row. At 2 pixels per second, a sample 60 s into the row is at 90 + 120 =
    // 210. std::clamp requires from <= to.
    double x(std::int64_t sample) const {
        return left +
               static_cast<double>(std::clamp(sample, from, to) - from) / rate * pixels_per_second;
    }
};

void lane_backgrounds(std::ostream& out, const row_view& row) {
    // Measured to the row's own end, so a last row that is only partly filled gets a shorter
    // background.
    const double width = row.x(row.to) - left;
    out << "<text x=\"8\" y=\"" << one_decimal(row.top + music_top + music_height / 2)
        << "\">music</text>\n<text x=\"8\" y=\""
        << one_decimal(row.top + message_top + message_height / 2 + 4) << "\">messages</text>\n"
        << "<rect x=\"" << one_decimal(left) << "\" y=\"" << one_decimal(row.top + music_top)
        << "\" width=\"" << one_decimal(width) << "\" height=\"" << one_decimal(music_height)
        << "\" fill=\"#f4f4f4\"/>\n<rect x=\"" << one_decimal(left) << "\" y=\""
        << one_decimal(row.top + message_top) << "\" width=\"" << one_decimal(width)
        << "\" height=\"" << one_decimal(message_height) << "\" fill=\"#f4f4f4\"/>\n";
}

// The music's gain as a filled outline, full height at `loudest`; only the corners are drawn,
// a point whose neighbours have its gain adds nothing.
void music_lane(std::ostream& out, const row_view& row, const programme_marks& marks, int loudest) {
    const double base = row.top + music_top + music_height;
    const auto& gains = marks.gains;
    // SVG's y grows downwards, so more gain means a smaller y. With loudest at 2048, a gain of
    // 1024 reaches 40 of the 80 pixels.
    auto y = [&](int gain) { return base - music_height * gain / loudest; };
    out << "<polygon class=\"music\" fill=\"#7fa7d9\" stroke=\"#3b6fb0\" points=\""
        << one_decimal(left) << ',' << one_decimal(base);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        const bool inside = gains[i].sample >= row.from && gains[i].sample <= row.to;
        // The last gain noted before the row, when the next one falls after the row's start: it
        // sets the height at which the outline enters at the left edge.
        const bool crosses_in =
            i + 1 < gains.size() && gains[i].sample < row.from && gains[i + 1].sample > row.from;
        if (crosses_in) {
            out << ' ' << one_decimal(left) << ',' << one_decimal(y(gains[i].gain));
        }
        // The first and last gains have only one neighbour and are kept. Of 1024, 1024, 1024, 300
        // the second is dropped, while the third stays as the corner where the dip begins.
        if (!inside || (i > 0 && i + 1 < gains.size() && gains[i - 1].gain == gains[i].gain &&
                        gains[i + 1].gain == gains[i].gain)) {
            continue;
        }
        out << ' ' << one_decimal(row.x(gains[i].sample)) << ',' << one_decimal(y(gains[i].gain));
    }
    // The row's end at the gain the music has there, then down to the base line.
    const auto after = std::find_if(gains.begin(), gains.end(),
                                    [&](const gain_mark& g) { return g.sample >= row.to; });
    // Takes the first gain noted at or past the row's end, or the last one of all if there is
    // none. Without gains the polygon stays flat on the base line.
    if (!gains.empty()) {
        const int at_end = after != gains.end() ? after->gain : gains.back().gain;
        out << ' ' << one_decimal(row.x(row.to)) << ',' << one_decimal(y(at_end));
    }
    out << ' ' << one_decimal(row.x(row.to)) << ',' << one_decimal(base) << "\"/>\n";
    double free_from = 0; // where a label no longer covers the one before
    for (const music_mark& m : marks.musics) {
        // The start counts as inside and the end does not, so a music that begins exactly on a row
        // boundary is marked in one row only.
        if (m.label.empty() || m.start < row.from || m.start >= row.to) {
            continue;
        }
        const double mx = row.x(m.start);
        out << "<line x1=\"" << one_decimal(mx) << "\" y1=\"" << one_decimal(row.top + music_top)
            << "\" x2=\"" << one_decimal(mx) << "\" y2=\"" << one_decimal(base)
            << "\" stroke=\"#1d3f6e\"/>\n";
        // The line is drawn even where there is no room for the name.
        if (mx < free_from) {
            continue;
        }
        out << "<text class=\"music-name\" font-size=\"9\" x=\"" << one_decimal(mx + 2) << "\" y=\""
            << one_decimal(row.top + music_top + 10) << "\">" << markup_escaped(m.label)
            << "</text>\n";
        // Allows 6 pixels per byte of the label, so letters that take several bytes in UTF-8
        // reserve more than they need. A label of 20 bytes at 210 keeps names away up to 330.
        free_from = mx + 6.0 * static_cast<double>(m.label.size());
    }
}

// A bar per message, its name hanging below the axis from its start; a message that runs on
// into the next row is named in the row it starts in.
void message_lane(std::ostream& out, const row_view& row, const programme_marks& marks) {
    const double top = row.top + message_top;
    for (const message_mark& m : marks.messages) {
        // end is exclusive, so a message that ends exactly at the row's start has no bar here.
        if (m.end <= row.from || m.start >= row.to) {
            continue;
        }
        const double x0 = row.x(m.start);
        // Keeps very short messages visible: at 2 pixels per second, 0.3 s would be 0.6 pixels
        // wide and is drawn as 1.
        const double x1 = std::max(x0 + 1, row.x(m.end));
        out << "<rect class=\"message\" x=\"" << one_decimal(x0) << "\" y=\"" << one_decimal(top)
            << "\" width=\"" << one_decimal(x1 - x0) << "\" height=\""
            << one_decimal(message_height) << "\" fill=\"#e0903c\" stroke=\"#a05a14\"><title>"
            << markup_escaped(m.name) << "</title></rect>\n";
        if (m.start < row.from) {
            continue;
        }
        out << "<line x1=\"" << one_decimal(x0) << "\" y1=\"" << one_decimal(top + message_height)
            << "\" x2=\"" << one_decimal(x0) << "\" y2=\"" << one_decimal(row.top + name_top - 4)
            << "\" stroke=\"#a05a14\" stroke-dasharray=\"2,2\"/>\n"
            << "<text class=\"message-name\" transform=\"translate(" << one_decimal(x0 + 3) << ','
            << one_decimal(row.top + name_top) << ") rotate(60)\">" << markup_escaped(m.name)
            << "</text>\n";
    }
}

// The clock every few seconds or minutes, so ticks stay at least 70 pixels apart.
void time_axis(std::ostream& out, const row_view& row, std::int32_t start) {
    std::int64_t step = 14400;
    // Takes the first step that is wide enough. In a full row of 600 s, 30 s is 60 pixels and 60 s
    // is 120, so the ticks are a minute apart; a render of 60 s has 20 pixels per second and gets
    // a tick every 5 s.
    for (std::int64_t s : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200}) {
        if (static_cast<double>(s) * row.pixels_per_second >= 70) {
            step = s;
            break;
        }
    }
    const double y = row.top + axis_y;
    out << "<line x1=\"" << one_decimal(left) << "\" y1=\"" << one_decimal(y) << "\" x2=\""
        << one_decimal(row.x(row.to)) << "\" y2=\"" << one_decimal(y) << "\" stroke=\"black\"/>\n";
    // Rounds the row's start up to a multiple of the step. Ticks count from the start of the
    // render and not from the full minute: if it starts at 14:03:27 with a step of 60, the first
    // tick reads 14:03 but stands for 27 s later.
    const std::int64_t first = (row.from / 11025 + step - 1) / step * step;
    // The row's end is included, so a tick on the boundary of two rows shows in both.
    for (std::int64_t s = first; s * 11025 <= row.to; s += step) {
        const double tx = row.x(s * 11025);
        out << "<line x1=\"" << one_decimal(tx) << "\" y1=\"" << one_decimal(y - 4) << "\" x2=\""
            << one_decimal(tx) << "\" y2=\"" << one_decimal(y + 4) << "\" stroke=\"black\"/>\n"
            << "<text x=\"" << one_decimal(tx) << "\" y=\"" << one_decimal(y + 15)
            << "\" text-anchor=\"middle\">" << clock_text(start + s, step < 60) << "</text>\n";
    }
}

} // namespace

void write_timeline_svg(std::ostream& out, const programme_marks& marks, std::int32_t start,
                        std::int64_t samples) {
    // Rounded up so that a partial second still has room, and at least 1 so that an empty render
    // does not divide by zero below.
    const std::int64_t seconds = std::max<std::int64_t>(1, (samples + 11024) / 11025);
    // A render shorter than a row is stretched over the full width: 100 s gives 12 pixels per
    // second.
    const std::int64_t per_row = std::min(seconds, row_seconds);
    // Rounded up: 1500 s make 3 rows, the last one half filled. No row starts past the end of the
    // samples, which row_view::x relies on.
    const std::int64_t rows = (seconds + per_row - 1) / per_row;
    const double pixels_per_second = row_width / static_cast<double>(per_row);
    const double width = left + row_width + right;
    const double height = title_height + static_cast<double>(rows) * row_height;
    // Starts at unity, so music that stays quiet is not drawn at full height. A higher gain
    // shrinks the scale in all rows alike, which keeps them comparable.
    int loudest = 1024;
    for (const gain_mark& g : marks.gains) {
        loudest = std::max(loudest, g.gain);
    }

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << one_decimal(width)
        << "\" height=\"" << one_decimal(height) << "\" viewBox=\"0 0 " << one_decimal(width) << ' '
        << one_decimal(height) << "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"8\" y=\"20\" font-size=\"13\">The programme from " << clock_text(start, true)
        << " for " << seconds
        << " s: the music's level (dipping under each message) and the messages</text>\n";
    for (std::int64_t r = 0; r < rows; ++r) {
        row_view row;
        row.from = r * per_row * 11025;
        row.to = std::min(samples, (r + 1) * per_row * 11025);
        row.top = title_height + static_cast<double>(r) * row_height;
        row.pixels_per_second = pixels_per_second;
        lane_backgrounds(out, row);
        music_lane(out, row, marks, loudest);
        message_lane(out, row, marks);
        time_axis(out, row, start);
    }
    out << "</svg>\n";
}

} // namespace qorlum::render
