/*
 * Draws the engine's primitives through the painter that HDC stands for: filled, gradient and
 * outlined rectangles, rounded rectangles, lines, images with nine-slice corners and fade, and
 * text. Plain one-line text goes straight to Qt's eliding and drawText. Mark-up or wrapped text is
 * turned into a QString with format ranges by Prepare, cut into lines by LayOut (or by
 * LayOutShownPart for long, elided, vertically centred single lines), re-laid per line by Plan and
 * painted by DrawPlan. Plans are kept in TextPlanCache, a process-wide most-recent-first list
 * bounded in entries and characters, which SetTextLayoutReuse and ForgetTextLayouts empty. Images
 * are decoded from resource bytes into frames by DecodeImage, and DrawImageString reads an
 * attribute string to pick file, source, dest, corner and fade before DrawImage paints them.
 */
#include "platform/dui/RenderEngine.h"

#include "platform/dui/UIMarkup.h"
#include "platform/win/QtText.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>
#include <unordered_map>

namespace {

// Upper bound on the frames DecodeImage reads from one image; an animation with more frames stops
// at this count.
constexpr int kMaxFrames = 400;
// U+2026, measured and drawn on its own after each elided line, so its width must be known before
// the cut.
const QChar kEllipsis(0x2026);

// fromRgba takes alpha from the top byte, the same byte the draw functions test with (color >> 24)
// == 0 to skip fully transparent colours.
QColor ToQColor(ARGB color) {
    return QColor::fromRgba(color);
}

// RECT's right and bottom are exclusive: {10, 20, 30, 25} becomes x 10, y 20, 20 wide and 5 high.
QRect ToQRect(const RECT& rc) {
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// "&x" marks x; "&&" is "&".
std::u16string StripPrefix(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '&' with a character after it is skipped and that character is copied as is, so
        // "&File" gives "File" and "a&&b" gives "a&b"; a '&' as the last character has nothing
        // after it and is kept.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// CRLF is replaced first so it becomes one blank rather than two; every remaining CR and LF
// becomes a blank too.
QString SingleLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QChar(u'\r'), QChar(u' '));
    text.replace(QChar(u'\n'), QChar(u' '));
    return text;
}

// A run's font index takes the font from the window's table only when there is a manager,
// otherwise the base font; bold, italic and underline are only switched on, so a table font that
// is already bold stays bold.
QFont RunFont(CPaintManagerUI* manager, const QFont& base, const MarkupRun& run) {
    QFont font = run.font >= 0 && manager ? manager->GetFont(run.font) : base;
    if (run.bold) {
        font.setBold(true);
    }
    if (run.italic) {
        font.setItalic(true);
    }
    if (run.underline) {
        font.setUnderline(true);
    }
    return font;
}

// The text of a label as Qt lays it out: the characters and the format ranges of the mark-up.
struct PreparedText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // Colour of the last mark-up run Prepare went through, 0 when that run had none; plain text
    // leaves it 0.
    ARGB lastColor = 0;
    // The fonts of "<f N>" runs as the window's table gave them: a kept layout serves only while
    // the table still gives the same.
    std::vector<std::pair<int, QFont>> tableFonts;
};

// Plain text gets no format ranges at all. For mark-up, each parsed run appends its characters,
// and a run with a colour, style or font also adds one range over exactly those characters.
PreparedText Prepare(CPaintManagerUI* manager, const QFont& base, std::u16string_view text, UINT style, bool html) {
    PreparedText out;
    const bool multiLine = (style & DT_WORDBREAK) != 0;
    if (!html) {
        const std::u16string plain = (style & DT_NOPREFIX) ? std::u16string(text) : StripPrefix(text);
        out.text = ToQString(plain);
        if (multiLine) {
            // QChar::LineSeparator breaks the line inside QTextLayout without starting a new
            // paragraph; CRLF goes first so it yields one separator.
            out.text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
            out.text.replace(QChar(u'\n'), QChar::LineSeparator);
            out.text.replace(QChar(u'\r'), QChar::LineSeparator);
        } else {
            out.text = SingleLine(out.text);
        }
        return out;
    }
    for (const MarkupRun& run : ParseMarkup(text)) {
        if (run.lineBreak) {
            out.text += multiLine ? QChar(QChar::LineSeparator) : QChar(u' ');
            continue;
        }
        // Example: spaceBefore 10 adds max(1, 10 / 4) = 2 blanks, and spaceBefore 2 still adds 1.
        if (run.spaceBefore > 0) {
            // About one blank per four pixels is near enough for the few "<x N>" the windows use.
            out.text += QString(std::max(1, run.spaceBefore / 4), QChar(u' '));
        }
        // The font is recorded as the table gives it now; TextPlanCache::Find compares it against
        // the table again and drops the plan once they differ. Without a manager nothing is
        // recorded.
        if (run.font >= 0 && manager) {
            out.tableFonts.emplace_back(run.font, manager->GetFont(run.font));
        }
        // Taken after any blanks added for spaceBefore, so the range covers only the run's own
        // characters.
        const int start = static_cast<int>(out.text.size());
        QString piece = ToQString((style & DT_NOPREFIX) ? run.text : StripPrefix(run.text));
        out.text += multiLine ? piece : SingleLine(piece);
        // Runs with no colour, style or font keep the layout's base font and the painter's pen, so
        // they need no range; a run that added no characters gets none either.
        const bool plainLook = run.color == 0 && !run.bold && !run.italic && !run.underline && run.font < 0;
        if (!plainLook && out.text.size() > start) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = static_cast<int>(out.text.size()) - start;
            range.format.setFont(RunFont(manager, base, run));
            // Colour 0 means "no colour": such a run keeps the pen colour DrawPlan sets, even
            // inside a range made for bold or a table font.
            if (run.color != 0) {
                range.format.setForeground(ToQColor(run.color));
            }
            out.formats.push_back(range);
        }
        out.lastColor = run.color;
    }
    return out;
}

// One laid line as offsets into the prepared text: start and length in UTF-16 units, natural
// width, height and ascent; elided means an ellipsis is drawn right after width.
struct LaidLine {
    int start = 0;
    int length = 0;
    qreal width = 0;
    qreal height = 0;
    qreal ascent = 0;
    bool elided = false;
};

// Lays the text into lines of at most width pixels; the last line that fits the height ends with
// an ellipsis when text is left and the style asks for one.
std::vector<LaidLine> LayOut(const PreparedText& prepared, const QFont& font, UINT style, qreal width, qreal height) {
    std::vector<LaidLine> lines;
    const bool multiLine = (style & DT_WORDBREAK) != 0;
    QTextLayout layout(prepared.text, font);
    layout.setFormats(prepared.formats);
    QTextOption option;
    // Wrapping prefers word boundaries but still breaks inside a word wider than the line.
    option.setWrapMode(multiLine ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal used = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // A zero-width box still gets a line width of 1 pixel, so Qt is never given width 0.
        line.setLineWidth(std::max<qreal>(width, 1));
        LaidLine laid{line.textStart(), line.textLength(), line.naturalTextWidth(), line.height(), line.ascent()};
        lines.push_back(laid);
        used += line.height();
        // Without DT_WORDBREAK only the first line is laid; NoWrap keeps all the text on it, since
        // Prepare already turned every break into a blank.
        if (!multiLine) {
            break;
        }
    }
    layout.endLayout();
    if (lines.empty()) {
        return lines;
    }
    // Lines that do not fit the height are dropped; the first always stays.
    size_t keep = lines.size();
    // A height of 0 means no limit, which is how DT_CALCRECT measures. Example: 16-pixel lines in
    // a 40-pixel box keep 16 and 32, while 48 exceeds 40.5, so two lines stay.
    if (multiLine && height > 0) {
        qreal sum = 0;
        keep = 0;
        for (const LaidLine& line : lines) {
            if (keep > 0 && sum + line.height > height + 0.5) {
                break;
            }
            sum += line.height;
            ++keep;
        }
    }
    // Truncated when lines were dropped, or when the single unwrapped line is wider than the box
    // by more than half a pixel.
    const bool truncated = keep < lines.size() || (!multiLine && lines.front().width > width + 0.5);
    lines.resize(keep);
    if (truncated && (style & DT_END_ELLIPSIS)) {
        LaidLine& last = lines.back();
        last.elided = true;
        // The last line again, cut anywhere to leave room for the ellipsis.
        QTextLayout tail(prepared.text.mid(last.start), font);
        // Ranges are moved so the tail starts at 0: a range over 5..15 with the last line starting
        // at 10 becomes 0..5; ranges ending before the line are dropped.
        QList<QTextLayout::FormatRange> shifted;
        for (QTextLayout::FormatRange range : prepared.formats) {
            const int end = range.start + range.length;
            if (end <= last.start) {
                continue;
            }
            range.start = std::max(0, range.start - last.start);
            range.length = end - last.start - range.start;
            shifted.push_back(range);
        }
        tail.setFormats(shifted);
        QTextOption anywhere;
        anywhere.setWrapMode(QTextOption::WrapAnywhere);
        tail.setTextOption(anywhere);
        const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(kEllipsis);
        tail.beginLayout();
        QTextLine line = tail.createLine();
        if (line.isValid()) {
            // Cut at the width less the ellipsis' advance, so text and ellipsis fit together:
            // width 100 with a 9-pixel ellipsis leaves 91.
            line.setLineWidth(std::max<qreal>(width - ellipsis, 1));
            int length = line.textLength();
            // Never end on a line break kept from the full text.
            length = std::max(0, length);
            // last.start is unchanged, so the kept line is the first length characters of the
            // tail, and its new natural width is where DrawPlan places the ellipsis.
            last.length = length;
            last.width = line.naturalTextWidth();
        }
        tail.endLayout();
    }
    return lines;
}

// False as soon as a character has a right-to-left, Arabic-letter, Arabic-number, right-to-left
// embedding, override or isolate direction, or is a first-strong isolate, whose direction depends
// on what follows.
bool LeftToRightOnly(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        // A surrogate pair is combined first so a character outside the basic plane is classified
        // by its real code point, not by its halves.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Characters laid out past the last one a decision rests on, so that shaping at the end of a
// part never reaches it.
constexpr qsizetype kContextChars = 8;

// One line that ends in an ellipsis, laid out from its first characters only: a reply of hundreds
// of characters shows a few dozen in a row, and shaping the rest just to cut it away was most of
// the row's paint. The cut is LayOut's on the whole text. The line's height is the part's, which
// only a vertically centred line may take: there (height - line) / 2 + (line - drawn) / 2 puts the
// glyphs at (height - drawn) / 2 whatever the line's height (all these are exact in a qreal).
// Empty when the part cannot tell (short or right-to-left text, a part that fits): lay out whole.
std::optional<LaidLine> LayOutShownPart(const PreparedText& prepared, const QFont& font, qreal width) {
    // Texts of up to 32 units are cheap enough to lay out whole, so the part is not tried for
    // them.
    constexpr qsizetype kFirstPart = 32;
    const qsizetype size = prepared.text.size();
    if (size <= kFirstPart || !LeftToRightOnly(prepared.text)) {
        return std::nullopt;
    }
    const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(kEllipsis);
    // The part starts at 32 characters plus one per 8 pixels of width and doubles until the width
    // is known to be exceeded: width 200 gives 57, then 114, then 228.
    for (qsizetype count = kFirstPart + static_cast<qsizetype>(width) / 8; count < size; count *= 2) {
        qsizetype cut = count;
        // The cut is moved one unit on so a part never ends between the two halves of a surrogate
        // pair.
        if (prepared.text[cut - 1].isHighSurrogate()) {
            ++cut;
        }
        // A part that would hold the whole text saves nothing, so the caller lays out whole.
        if (cut >= size) {
            break;
        }
        const QString part = prepared.text.left(cut);
        QList<QTextLayout::FormatRange> formats;
        // Ranges starting at or past the cut are dropped; the others are shortened to end at the
        // cut.
        for (QTextLayout::FormatRange range : prepared.formats) {
            if (range.start >= cut) {
                continue;
            }
            range.length = static_cast<int>(std::min<qsizetype>(range.start + range.length, cut)) - range.start;
            formats.push_back(range);
        }
        // The part's first line, wrapped as mode says.
        const auto firstLine = [&](QTextLayout& layout, QTextOption::WrapMode mode) {
            layout.setFormats(formats);
            QTextOption option;
            option.setWrapMode(mode);
            layout.setTextOption(option);
            layout.beginLayout();
            return layout.createLine();
        };
        QTextLayout whole(part, font);
        QTextLine line = firstLine(whole, QTextOption::NoWrap);
        if (!line.isValid()) {
            whole.endLayout();
            return std::nullopt;
        }
        line.setLineWidth(std::max<qreal>(width, 1));
        // The whole text is at least as wide as its start up to a character that is no blank
        // (blanks that end a line do not count to its width).
        qsizetype known = cut - kContextChars;
        // known stops kContextChars short of the cut, so shaping at the part's end cannot change
        // the measured width, and steps back over blanks: cut 57 gives 49, or 48 when the
        // character before it is a blank.
        while (known > 0 && part[known - 1].isSpace()) {
            --known;
        }
        const qreal knownWidth = line.cursorToX(static_cast<int>(known));
        const qreal lineHeight = line.height();
        const qreal ascent = line.ascent();
        whole.endLayout();
        // The known start still fits, so the cut may lie beyond this part; the loop tries twice as
        // many characters.
        if (knownWidth <= width + 0.5) {
            continue;
        }
        QTextLayout tail(part, font);
        QTextLine first = firstLine(tail, QTextOption::WrapAnywhere);
        if (!first.isValid()) {
            tail.endLayout();
            return std::nullopt;
        }
        // The same cut as LayOut's ellipsis path: wrap anywhere at the width less the ellipsis.
        first.setLineWidth(std::max<qreal>(width - ellipsis, 1));
        const int length = first.textLength();
        const qreal shown = first.naturalTextWidth();
        tail.endLayout();
        // The cut must end at least kContextChars before the part's end, or characters beyond the
        // part could move it; otherwise a longer part is tried.
        if (length + kContextChars > cut) {
            continue;
        }
        // The line starts at 0 and is marked elided; its height is the part's line height, which
        // DrawPlan's vertical centring absorbs as the function's comment works out.
        return LaidLine{0, length, shown, lineHeight, ascent, true};
    }
    // Doubling reached the text's end without a usable cut, so the caller lays out the whole text.
    return std::nullopt;
}

// A line of a text ready to draw: its characters laid out alone, as they are painted.
struct PlannedLine {
    LaidLine laid;
    // QTextLayout cannot be copied, so it is owned through a pointer, letting PlannedLine move
    // into the plan's vector.
    std::unique_ptr<QTextLayout> layout;
    bool drawn = false; // Qt gave the layout a line
    // The colour of a run that reaches the end of the line, which the ellipsis takes.
    std::optional<ARGB> endColor;
};

// Everything DrawPlan needs and TextPlanCache keeps: the lines, the font's ellipsis width, height
// and ascent, the table fonts the plan depended on, and chars, the characters of all lines,
// counted against the cache's bound.
struct TextPlan {
    std::vector<PlannedLine> lines;
    qreal ellipsisWidth = 0;
    qreal fontHeight = 0;
    qreal fontAscent = 0;
    std::vector<std::pair<int, QFont>> tableFonts;
    qsizetype chars = 0;
};

// Each laid line is cut out of the text and laid out again alone, unwrapped, with its ranges
// shifted, so painting a kept plan needs no further shaping.
TextPlan Plan(PreparedText prepared, const std::vector<LaidLine>& lines, const QFont& font) {
    TextPlan plan;
    const QFontMetricsF metrics(font);
    plan.ellipsisWidth = metrics.horizontalAdvance(kEllipsis);
    plan.fontHeight = metrics.height();
    plan.fontAscent = metrics.ascent();
    plan.tableFonts = std::move(prepared.tableFonts);
    for (const LaidLine& line : lines) {
        PlannedLine planned;
        planned.laid = line;
        const QString piece = prepared.text.mid(line.start, line.length);
        planned.layout = std::make_unique<QTextLayout>(piece, font);
        QList<QTextLayout::FormatRange> shifted;
        for (QTextLayout::FormatRange range : prepared.formats) {
            const int end = range.start + range.length;
            if (end <= line.start || range.start >= line.start + line.length) {
                continue;
            }
            range.start = std::max(0, range.start - line.start);
            range.length = std::min(end - line.start, line.length) - range.start;
            // A coloured range that reaches the line's last character gives the ellipsis its
            // colour; a later such range replaces an earlier one.
            if (range.format.hasProperty(QTextFormat::ForegroundBrush) && range.start + range.length == line.length) {
                planned.endColor = range.format.foreground().color().rgba();
            }
            shifted.push_back(range);
        }
        planned.layout->setFormats(shifted);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        planned.layout->setTextOption(option);
        planned.layout->beginLayout();
        QTextLine qline = planned.layout->createLine();
        if (qline.isValid()) {
            // A width no line reaches, so the single NoWrap line is never broken again.
            qline.setLineWidth(1e6);
        }
        planned.layout->endLayout();
        // drawn is false when Qt gave no line; DrawPlan then skips the text but still draws the
        // ellipsis of an elided line.
        planned.drawn = qline.isValid();
        plan.chars += piece.size();
        plan.lines.push_back(std::move(planned));
    }
    return plan;
}

// The lines are placed as one block: DT_VCENTER centres it, DT_BOTTOM puts it at the bottom,
// otherwise the top. Example: box 30 high with 20 pixels of lines and DT_VCENTER starts at top +
// 5; a block taller than the box starts above it and the clip cuts it.
void DrawPlan(HDC hDC, const RECT& rc, const TextPlan& plan, const QFont& font, ARGB color, UINT style) {
    qreal total = 0;
    for (const PlannedLine& line : plan.lines) {
        total += line.laid.height;
    }
    const qreal width = rc.right - rc.left;
    const qreal height = rc.bottom - rc.top;
    qreal y = rc.top;
    if (style & DT_VCENTER) {
        y += (height - total) / 2;
    } else if (style & DT_BOTTOM) {
        y += height - total;
    }
    hDC->save();
    hDC->setClipRect(ToQRect(rc), Qt::IntersectClip);
    hDC->setPen(ToQColor(color));
    for (const PlannedLine& planned : plan.lines) {
        const LaidLine& line = planned.laid;
        qreal x = rc.left;
        // Horizontal alignment counts the ellipsis: a 60-pixel line plus a 9-pixel ellipsis
        // centred in 100 pixels starts at left + 15.5.
        const qreal lineWidth = line.width + (line.elided ? plan.ellipsisWidth : 0);
        if (style & DT_CENTER) {
            x += (width - lineWidth) / 2;
        } else if (style & DT_RIGHT) {
            x += width - lineWidth;
        }
        if (planned.drawn) {
            const QTextLine qline = planned.layout->lineAt(0);
            // The per-line layout is centred in the laid line's height, which differs from it when
            // LayOutShownPart supplied the part's line height.
            qline.draw(hDC, QPointF(x, y + (line.height - qline.height()) / 2));
        }
        if (line.elided) {
            hDC->save();
            hDC->setFont(font);
            hDC->setPen(ToQColor(planned.endColor.value_or(color)));
            hDC->drawText(QPointF(x + line.width, y + (line.height - plan.fontHeight) / 2 + plan.fontAscent),
                          QString(kEllipsis));
            hDC->restore();
        }
        y += line.height;
    }
    hDC->restore();
}

// Lookup key built per paint without copies: the text view and font reference only live during the
// call, and Keep copies them into an Entry.
struct TextKey {
    std::u16string_view text;
    const QFont& font;
    UINT style;
    LONG width;
    LONG height;
    bool html;

    size_t Hash() const {
        size_t hash = std::hash<std::u16string_view>{}(text);
        for (size_t part :
             {qHash(font), size_t{style}, static_cast<size_t>(width), static_cast<size_t>(height), size_t{html}}) {
            // Each part is mixed in with shifts and the golden-ratio constant, so equal values in
            // different fields still change the hash differently.
            hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        }
        return hash;
    }
};

// The laid-out texts of the last paints. A list repaints the same rows over and over (a hover, a
// selection, the caret of its search edit), and laying out mark-up was most of its paint. Only the
// UI thread paints, so only it comes here. Bounded in entries and in characters kept.
class TextPlanCache {
public:
    // Every field is compared because different keys can share a hash. A match whose table fonts
    // changed is dropped and nullptr returned, so the caller plans anew and keeps the new plan; a
    // hit is moved to the front as most recently used.
    const TextPlan* Find(const TextKey& key, size_t hash, CPaintManagerUI* manager) {
        auto [first, last] = m_index.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            Entry& entry = *it->second;
            if (entry.text != key.text || entry.style != key.style || entry.width != key.width ||
                entry.height != key.height || entry.html != key.html || entry.font != key.font) {
                continue;
            }
            for (const auto& [id, font] : entry.plan.tableFonts) {
                if (!manager || manager->GetFont(id) != font) {
                    Drop(it);
                    return nullptr;
                }
            }
            m_entries.splice(m_entries.begin(), m_entries, it->second);
            return &entry.plan;
        }
        return nullptr;
    }

    // The new plan goes to the front and into the index; then entries at the back, the least
    // recently used, are dropped until at most 512 entries and 2^18 characters remain, though the
    // newest entry is kept even when it alone exceeds the character bound.
    const TextPlan& Keep(const TextKey& key, size_t hash, TextPlan plan) {
        if (m_entries.empty() && !m_atAppEnd) {
            // Layouts hold font engines, which must go before the application does.
            qAddPostRoutine([] { Get().Clear(); });
            m_atAppEnd = true;
        }
        m_entries.push_front(Entry{std::u16string(key.text), key.font, key.style, key.width, key.height, key.html, hash,
                                   std::move(plan)});
        m_chars += Chars(m_entries.front());
        m_index.emplace(hash, m_entries.begin());
        while (m_entries.size() > 1 && (m_entries.size() > kMaxEntries || m_chars > kMaxChars)) {
            // Several index entries can share the back entry's hash; only the one pointing at the
            // last list element is erased.
            auto [first, last] = m_index.equal_range(m_entries.back().hash);
            for (auto it = first; it != last; ++it) {
                if (it->second == std::prev(m_entries.end())) {
                    Drop(it);
                    break;
                }
            }
        }
        // The returned reference stays valid until that entry is dropped or the cache cleared;
        // TextImpl draws with it at once.
        return m_entries.front().plan;
    }

    // m_atAppEnd is reset, so the next Keep after a clear registers the post routine again.
    void Clear() {
        m_index.clear();
        m_entries.clear();
        m_chars = 0;
        m_atAppEnd = false;
    }

    static TextPlanCache& Get() {
        // Never destroyed: the post routine empties it while Qt is still there.
        static auto* cache = new TextPlanCache;
        return *cache;
    }

private:
    static constexpr size_t kMaxEntries = 512;
    // 2^18 = 262144 UTF-16 units, counting each entry's key text plus its planned lines.
    static constexpr qsizetype kMaxChars = qsizetype{1} << 18;

    struct Entry {
        std::u16string text;
        QFont font;
        UINT style;
        LONG width;
        LONG height;
        bool html;
        size_t hash;
        TextPlan plan;
    };
    using Entries = std::list<Entry>;

    // An entry weighs its key text plus the characters of its planned lines.
    static qsizetype Chars(const Entry& entry) { return static_cast<qsizetype>(entry.text.size()) + entry.plan.chars; }

    // The list entry is reached through it before the index entry is erased, as erasing it first
    // would leave it unusable.
    void Drop(std::unordered_multimap<size_t, Entries::iterator>::iterator it) {
        m_chars -= Chars(*it->second);
        m_entries.erase(it->second);
        m_index.erase(it);
    }

    Entries m_entries;
    // std::list iterators stay valid while other entries are spliced or erased, so moving an entry
    // to the front needs no index update.
    std::unordered_multimap<size_t, Entries::iterator> m_index;
    qsizetype m_chars = 0;
    bool m_atAppEnd = false;
};

// Cleared by SetTextLayoutReuse(false); then every mark-up or wrapped paint is planned anew and
// LayOutShownPart is not used.
bool g_reuseTextLayouts = true;

// Three paths in order: measuring with DT_CALCRECT, the direct plain one-line path, and the
// planned path for mark-up or wrapped text, which goes through the cache when reuse is on.
void TextImpl(HDC hDC, CPaintManagerUI* manager, RECT& rc, std::u16string_view text, ARGB color, int fontId, UINT style,
              bool html) {
    static const QFont fallback;
    const QFont& font = manager ? manager->GetFont(fontId) : fallback;
    const qreal width = std::max<LONG>(rc.right - rc.left, 0);
    const qreal height = std::max<LONG>(rc.bottom - rc.top, 0);
    // Measures only and writes the size back into rc; nothing is painted, so hDC may be null here.
    if (style & DT_CALCRECT) {
        const PreparedText prepared = Prepare(manager, font, text, style, html);
        const bool multiLine = (style & DT_WORDBREAK) != 0;
        // Measured without a height limit and, on one line, without a width limit.
        std::vector<LaidLine> lines = LayOut(prepared, font, style & ~DT_END_ELLIPSIS, multiLine ? width : 1e6, 0);
        qreal w = 0;
        qreal h = 0;
        for (const LaidLine& line : lines) {
            w = std::max(w, line.width);
            h += line.height;
        }
        // Empty text still measures as one font height high and zero wide.
        if (lines.empty()) {
            h = QFontMetricsF(font).height();
        }
        // Sizes are rounded up: 57.2 wide gives 58.
        rc.right = rc.left + static_cast<LONG>(std::ceil(w));
        rc.bottom = rc.top + static_cast<LONG>(std::ceil(h));
        return;
    }
    // Empty text, a null painter or a box with no area draws nothing.
    if (!hDC || text.empty() || width <= 0 || height <= 0) {
        return;
    }
    if (!html && !(style & DT_WORDBREAK)) {
        // The plain one-line label, by far the most common: Qt's own eliding.
        QString q = SingleLine(ToQString((style & DT_NOPREFIX) ? std::u16string(text) : StripPrefix(text)));
        const QFontMetrics metrics(font);
        if (style & DT_END_ELLIPSIS) {
            // elidedText works in whole pixels, so a fractional width is truncated.
            q = metrics.elidedText(q, Qt::ElideRight, static_cast<int>(width));
        }
        int flags = Qt::TextSingleLine;
        // DT_CENTER takes precedence over DT_RIGHT and DT_VCENTER over DT_BOTTOM, the same order
        // DrawPlan uses.
        flags |= (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
        flags |= (style & DT_VCENTER) ? Qt::AlignVCenter : (style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
        hDC->save();
        hDC->setClipRect(ToQRect(rc), Qt::IntersectClip);
        hDC->setFont(font);
        hDC->setPen(ToQColor(color));
        hDC->drawText(ToQRect(rc), flags, q);
        hDC->restore();
        return;
    }
    auto plan = [&] {
        PreparedText prepared = Prepare(manager, font, text, style, html);
        std::optional<LaidLine> shown;
        // The shortcut only holds for a single, elided, vertically centred line, the case whose
        // height LayOutShownPart's centring argument covers.
        if (g_reuseTextLayouts && !(style & DT_WORDBREAK) && (style & DT_END_ELLIPSIS) && (style & DT_VCENTER)) {
            shown = LayOutShownPart(prepared, font, width);
        }
        const std::vector<LaidLine> lines =
            shown ? std::vector<LaidLine>{*shown} : LayOut(prepared, font, style, width, height);
        return Plan(std::move(prepared), lines, font);
    };
    if (!g_reuseTextLayouts) {
        DrawPlan(hDC, rc, plan(), font, color, style);
        return;
    }
    // The key uses rc's own width and height, not the clamped ones; the text and font are only
    // copied when Keep runs.
    const TextKey key{text, font, style, rc.right - rc.left, rc.bottom - rc.top, html};
    const size_t hash = key.Hash();
    TextPlanCache& cache = TextPlanCache::Get();
    const TextPlan* kept = cache.Find(key, hash, manager);
    // plan() runs only on a miss, and the freshly kept plan is drawn straight from the cache.
    DrawPlan(hDC, rc, kept ? *kept : cache.Keep(key, hash, plan()), font, color, style);
}

// Fade 255 is fully opaque; hasSource and hasDest tell parsed rectangles from the defaults, while
// corner needs no flag because all zero corners mean no slicing.
struct ImageAttr {
    std::u16string file;
    RECT source{};
    RECT dest{};
    RECT corner{};
    int fade = 255;
    bool hasSource = false;
    bool hasDest = false;
};

// A string without '=' is a bare file name, and an empty one leaves attr unchanged. Otherwise
// unknown keys are ignored and later values overwrite earlier ones, so a second call can override
// the first.
void ReadImageAttr(std::u16string_view text, ImageAttr& attr) {
    if (text.find(u'=') == std::u16string_view::npos) {
        if (!text.empty()) {
            attr.file = text;
        }
        return;
    }
    for (const auto& [key, value] : ParseAttributeList(text)) {
        if (key == u"file" || key == u"res") {
            attr.file = value;
        } else if (key == u"source") {
            attr.source = ParseRectAttr(value);
            attr.hasSource = true;
        } else if (key == u"dest") {
            attr.dest = ParseRectAttr(value);
            attr.hasDest = true;
        } else if (key == u"corner") {
            attr.corner = ParseRectAttr(value);
        } else if (key == u"fade") {
            // Out-of-range fades are clamped: 300 gives 255, -5 gives 0.
            attr.fade = std::clamp(ParseIntAttr(value, 255), 0, 255);
        }
    }
}

} // namespace

// Fully transparent colours and empty rectangles draw nothing.
void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, ARGB color) {
    if (!hDC || (color >> 24) == 0 || RectIsEmpty(rc)) {
        return;
    }
    hDC->fillRect(ToQRect(rc), ToQColor(color));
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, ARGB first, ARGB second, bool vertical) {
    if (!hDC || RectIsEmpty(rc)) {
        return;
    }
    // Runs from first to second, top to bottom when vertical, otherwise left to right.
    QLinearGradient gradient(rc.left, rc.top, vertical ? rc.left : rc.right, vertical ? rc.bottom : rc.top);
    gradient.setColorAt(0, ToQColor(first));
    gradient.setColorAt(1, ToQColor(second));
    hDC->fillRect(ToQRect(rc), gradient);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, ARGB color) {
    if (!hDC || size <= 0 || (color >> 24) == 0 || RectIsEmpty(rc)) {
        return;
    }
    const QColor c = ToQColor(color);
    const QRect r = ToQRect(rc);
    // Four filled strips inside rc: top and bottom at full width, the sides between them. QRect's
    // bottom() is top + height - 1, hence the +1; a box 10 high with size 3 gets side strips 4
    // high.
    hDC->fillRect(QRect(r.left(), r.top(), r.width(), size), c);
    hDC->fillRect(QRect(r.left(), r.bottom() + 1 - size, r.width(), size), c);
    hDC->fillRect(QRect(r.left(), r.top() + size, size, std::max(0, r.height() - 2 * size)), c);
    hDC->fillRect(QRect(r.right() + 1 - size, r.top() + size, size, std::max(0, r.height() - 2 * size)), c);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int size, int radiusX, int radiusY, ARGB color) {
    if (!hDC || size <= 0 || (color >> 24) == 0 || RectIsEmpty(rc)) {
        return;
    }
    hDC->save();
    hDC->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(ToQColor(color));
    pen.setWidth(size);
    hDC->setPen(pen);
    hDC->setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the stroke inside rc;
    // the radii are halved, so radiusX 8 gives corners of radius 4.
    const qreal half = size / 2.0;
    hDC->drawRoundedRect(QRectF(rc.left + half, rc.top + half, rc.right - rc.left - size, rc.bottom - rc.top - size),
                         radiusX / 2.0, radiusY / 2.0);
    hDC->restore();
}

void CRenderEngine::FillRoundRect(HDC hDC, const RECT& rc, int radiusX, int radiusY, ARGB color) {
    if (!hDC || (color >> 24) == 0 || RectIsEmpty(rc)) {
        return;
    }
    hDC->save();
    hDC->setRenderHint(QPainter::Antialiasing, true);
    hDC->setPen(Qt::NoPen);
    hDC->setBrush(ToQColor(color));
    // Radii are halved as in DrawRoundRect; the fill has no outline.
    hDC->drawRoundedRect(QRectF(ToQRect(rc)), radiusX / 2.0, radiusY / 2.0);
    hDC->restore();
}

void CRenderEngine::DrawLine(HDC hDC, POINT from, POINT to, int size, ARGB color) {
    if (!hDC || size <= 0) {
        return;
    }
    hDC->save();
    QPen pen(ToQColor(color));
    pen.setWidth(size);
    hDC->setPen(pen);
    // Drawn with a pen of width size and no antialiasing hint, unlike the rounded shapes.
    hDC->drawLine(from.x, from.y, to.x, to.y);
    hDC->restore();
}

// Plain text: only '&' prefixes and line breaks are interpreted, as in Prepare.
void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, std::u16string_view text, ARGB color,
                             int font, UINT style) {
    TextImpl(hDC, manager, rc, text, color, font, style, false);
}

// Mark-up text: runs from ParseMarkup set colour, style, font, spacing and breaks.
void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, std::u16string_view text, ARGB color,
                                 int font, UINT style) {
    TextImpl(hDC, manager, rc, text, color, font, style, true);
}

// Clearing on each switch means no plan made under one mode is reused under the other.
void CRenderEngine::SetTextLayoutReuse(bool reuse) {
    g_reuseTextLayouts = reuse;
    TextPlanCache::Get().Clear();
}

// Drops every kept plan, so the next paint lays each text out again.
void CRenderEngine::ForgetTextLayouts() {
    TextPlanCache::Get().Clear();
}

// Measures through the DT_CALCRECT path: maxWidth bounds the result only with DT_WORDBREAK, and
// the 9999 height is not used, since measuring lays out without a height limit.
SIZE CRenderEngine::GetTextSize(CPaintManagerUI* manager, std::u16string_view text, int font, UINT style, bool html,
                                int maxWidth) {
    RECT rc{0, 0, maxWidth, 9999};
    TextImpl(nullptr, manager, rc, text, 0, font, style | DT_CALCRECT, html);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Returns false when nothing could be drawn: no frames, an empty dest, a dest outside rcPaint, or
// a source wholly outside the picture. The source is clipped to the picture, and drawing is
// clipped to dest within rcPaint.
bool CRenderEngine::DrawImage(HDC hDC, const TImageInfo& image, const RECT& dest, const RECT& rcPaint,
                              const RECT& source, const RECT& corner, uint8_t fade, size_t frame) {
    if (!hDC || image.frames.empty() || RectIsEmpty(dest) || !RectIntersects(dest, rcPaint)) {
        return false;
    }
    const QImage& picture = image.Frame(frame);
    QRect src(source.left, source.top, source.right - source.left, source.bottom - source.top);
    src = src.intersected(picture.rect());
    if (src.isEmpty()) {
        return false;
    }
    hDC->save();
    hDC->setClipRect(ToQRect(RectIntersect(dest, rcPaint)), Qt::IntersectClip);
    hDC->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Fade maps linearly to opacity: 128 gives about 0.5.
    if (fade < 255) {
        hDC->setOpacity(fade / 255.0);
    }
    const QRect target = ToQRect(dest);
    const bool sliced = corner.left > 0 || corner.top > 0 || corner.right > 0 || corner.bottom > 0;
    if (!sliced) {
        hDC->drawImage(target, picture, src);
    } else {
        // Nine pieces: the corners keep their size, the edges and the middle stretch.
        const int sx[4] = {src.left(), src.left() + corner.left, src.right() + 1 - corner.right, src.right() + 1};
        const int sy[4] = {src.top(), src.top() + corner.top, src.bottom() + 1 - corner.bottom, src.bottom() + 1};
        const int dx[4] = {target.left(), target.left() + corner.left, target.right() + 1 - corner.right,
                           target.right() + 1};
        const int dy[4] = {target.top(), target.top() + corner.top, target.bottom() + 1 - corner.bottom,
                           target.bottom() + 1};
        // Nine-slice bounds: a 30-pixel source with corners 5 and 5 gives sx {0, 5, 25, 30}; a
        // 100-pixel dest gives dx {0, 5, 95, 100}, so the middle 20 pixels stretch to 90. Pieces
        // with no area on either side are skipped.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const QRect s(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
                const QRect d(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
                if (s.width() > 0 && s.height() > 0 && d.width() > 0 && d.height() > 0) {
                    hDC->drawImage(d, picture, s);
                }
            }
        }
    }
    hDC->restore();
    return true;
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& rcItem, const RECT& rcPaint,
                                    std::u16string_view image, std::u16string_view modify) {
    if (image.empty()) {
        return false;
    }
    ImageAttr attr;
    ReadImageAttr(image, attr);
    // modify is read after image, so any key it names overrides the one from image, for example a
    // different fade.
    ReadImageAttr(modify, attr);
    if (attr.file.empty()) {
        return false;
    }
    const TImageInfo* info = CPaintManagerUI::GetImage(attr.file);
    if (!info) {
        return false;
    }
    // Without a manager the rectangles are used unscaled; with one, dest, source and corner are
    // all DPI-scaled.
    const CDPI* dpi = manager ? manager->GetDPIObj() : nullptr;
    auto scale = [dpi](const RECT& rc) { return dpi ? dpi->Scale(rc) : rc; };
    RECT dest = rcItem;
    if (attr.hasDest) {
        const RECT d = scale(attr.dest);
        // dest is relative to rcItem's top-left and clipped to its right and bottom: rcItem left
        // 100 with dest 10..50 becomes 110..150.
        dest = RECT{rcItem.left + d.left, rcItem.top + d.top, rcItem.left + d.right, rcItem.top + d.bottom};
        dest.right = std::min(dest.right, rcItem.right);
        dest.bottom = std::min(dest.bottom, rcItem.bottom);
    }
    // With no source given, the whole image is the source.
    RECT source{0, 0, info->nX, info->nY};
    if (attr.hasSource) {
        source = scale(attr.source);
    }
    return DrawImage(hDC, *info, dest, rcPaint, source, scale(attr.corner), static_cast<uint8_t>(attr.fade));
}

// Reads frames until the reader stops or kMaxFrames is reached, converting each to premultiplied
// ARGB32. Delays that are missing become 100 ms and short ones at least 20 ms: 0 gives 100, 10
// gives 20. Size and alpha come from the first frame; empty or undecodable bytes give nullptr.
std::unique_ptr<TImageInfo> CRenderEngine::DecodeImage(std::string_view bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation metadata in the image is applied while reading.
    reader.setAutoTransform(true);
    auto info = std::make_unique<TImageInfo>();
    for (int i = 0; i < kMaxFrames; ++i) {
        QImage frame = reader.read();
        if (frame.isNull()) {
            break;
        }
        info->delaysMs.push_back(std::max(20, reader.nextImageDelay() > 0 ? reader.nextImageDelay() : 100));
        info->frames.push_back(
            std::make_shared<const QImage>(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
        // A format without animation stops after one frame; an animation stops when nothing is
        // left to read.
        if (!reader.supportsAnimation() || !reader.canRead()) {
            break;
        }
    }
    if (info->frames.empty()) {
        return nullptr;
    }
    info->nX = info->frames.front()->width();
    info->nY = info->frames.front()->height();
    info->bAlpha = info->frames.front()->hasAlphaChannel();
    return info;
}

// A resource that cannot be loaded gives nullptr, as undecodable bytes do.
std::unique_ptr<TImageInfo> CRenderEngine::LoadImage(std::u16string_view nameOrPath) {
    const std::optional<std::string> bytes = CPaintManagerUI::LoadResource(nameOrPath);
    if (!bytes) {
        return nullptr;
    }
    return DecodeImage(*bytes);
}

// An index past the end clamps to the last frame: index 7 of 3 frames gives frame 2; with no
// frames a null QImage is returned.
const QImage& TImageInfo::Frame(size_t index) const {
    static const QImage empty;
    if (frames.empty()) {
        return empty;
    }
    return *frames[std::min(index, frames.size() - 1)];
}

// Saves the painter state and narrows the clip to rc until the destructor restores it, so nested
// clips only narrow further; a null HDC does nothing.
CRenderClip::CRenderClip(HDC hDC, const RECT& rc) : m_hDC(hDC) {
    if (m_hDC) {
        m_hDC->save();
        m_hDC->setClipRect(ToQRect(rc), Qt::IntersectClip);
    }
}

CRenderClip::~CRenderClip() {
    if (m_hDC) {
        m_hDC->restore();
    }
}
