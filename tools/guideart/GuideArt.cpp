// Draws the 14 pages of the first-run guide (skins/default/image/guide_<n>.png) from simple shapes
// and the skin's font. Run it after changing a page; its output is kept in the repository, so the
// build needs no drawing step:  guide_art skins/default/image

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Drawn on a canvas 1.5 times the guide's picture area and saved at the area's own size (720 x 440
// at 100 %): a picture that needs no scaling at 100 % is drawn without Qt's scaling threads.
constexpr int kWidth = 1080;
// Draw scales x by 720/1080 and y by 440/657, so one canvas unit becomes about two thirds of a
// saved pixel in each direction.
constexpr int kHeight = 657;
constexpr int kSavedWidth = 720;
constexpr int kSavedHeight = 440;
// Accent marks the highlighted row, chip, arrow and current page dot. Ink is used for titles and
// text, grey for the page's body text, line for borders and the other dots, and pale for caption
// bars and backgrounds.
const QColor kAccent(0x3A, 0x84, 0xFF);
const QColor kInk(0x38, 0x42, 0x56);
const QColor kGrey(0x7E, 0x84, 0xA3);
const QColor kLine(0xC6, 0xCB, 0xD3);
const QColor kPale(0xF2, 0xF6, 0xFC);

// A page is a title and a text, drawn at fixed places by Draw, plus a scene callback that gets the
// painter and the free rectangle below the text.
struct Page {
    const char* title;
    const char* text;
    std::function<void(QPainter&, const QRect&)> scene;
};

// Sizes are set in pixels, not points, so they are canvas units and shrink with the painter's
// scale like every shape.
QFont Font(int pixelSize, bool bold = false) {
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Each panel is a rounded rectangle with a 2-unit border and a 10-unit corner radius. The pen and
// brush it sets stay in force for whatever is drawn next.
void Panel(QPainter& p, const QRect& r, const QColor& fill = Qt::white, const QColor& border = kLine) {
    p.setPen(QPen(border, 2));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
}

// Word wrapping is always added to the caller's flags, so long text breaks inside r instead of
// running past it. Font and pen are set on every call.
void Text(QPainter& p, const QRect& r, const QString& text, int size, const QColor& color, bool bold = false,
          int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(Font(size, bold));
    p.setPen(color);
    p.drawText(r, flags | Qt::TextWordWrap, text);
}

// A window of the program: caption, then rows of replies.
void KbWindow(QPainter& p, const QRect& r, int highlight = -1) {
    // This is the window frame, followed by a pale caption bar drawn 2 units inside the border so
    // the border stays visible.
    Panel(p, r);
    p.setPen(Qt::NoPen);
    p.setBrush(kPale);
    p.drawRect(r.x() + 2, r.y() + 2, r.width() - 4, 34);
    Text(p, QRect(r.x() + 14, r.y() + 2, r.width(), 34), "话术", 18, kInk, true);
    // Each row takes 46 units, after 50 for the caption and margins. With the full scene height of
    // 381, (381 - 50) / 46 = 7 rows. A highlight of -1, or one past the last row, marks no row.
    const int rows = (r.height() - 50) / 46;
    for (int i = 0; i < rows; ++i) {
        const QRect row(r.x() + 10, r.y() + 46 + i * 46, r.width() - 20, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(i == highlight ? QColor(0xEA, 0xF2, 0xFF) : QColor(0xFA, 0xFB, 0xFD));
        p.drawRoundedRect(row, 6, 6);
        p.setBrush(i == highlight ? kAccent : kLine);
        // The title bar alternates in length: even rows get 70 % of the row width and odd rows 50
        // %. The grey line under it is always half the row width.
        p.drawRoundedRect(QRect(row.x() + 10, row.y() + 10, row.width() * (i % 2 ? 5 : 7) / 10, 8), 4, 4);
        p.setBrush(QColor(0xE0, 0xE6, 0xF4));
        p.drawRoundedRect(QRect(row.x() + 10, row.y() + 24, row.width() / 2, 6), 3, 3);
    }
}

// A chat app with an input box.
void ChatApp(QPainter& p, const QRect& r, const QString& typed = {}) {
    // Three chat bubbles alternate sides: index 1 is the user's own, on the right in green. The
    // input box is 80 units high and sits 12 units above the bottom edge.
    Panel(p, r, QColor(0xFA, 0xFA, 0xFA));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0xB8, 0x72));
    p.drawRect(r.x() + 2, r.y() + 2, r.width() - 4, 34);
    Text(p, QRect(r.x() + 14, r.y() + 2, r.width(), 34), "聊天软件", 18, Qt::white, true);
    for (int i = 0; i < 3; ++i) {
        const bool mine = i % 2;
        // r.right() - 230 leaves a 20-unit margin after a 210-unit bubble on the right side.
        const QRect bubble(mine ? r.right() - 230 : r.x() + 16, r.y() + 52 + i * 52, 210, 38);
        p.setBrush(mine ? QColor(0x9E, 0xEA, 0x6A) : Qt::white);
        p.setPen(QPen(kLine, 1));
        p.drawRoundedRect(bubble, 8, 8);
    }
    const QRect input(r.x() + 12, r.bottom() - 92, r.width() - 24, 80);
    Panel(p, input, Qt::white, kLine);
    // An empty `typed` leaves the input box blank.
    if (!typed.isEmpty()) {
        Text(p, input.adjusted(12, 0, -12, 0), typed, 18, kInk);
    }
}

// The shaft runs from `from` to `to`. The head is two 18-unit strokes starting at `to`: the
// reversed line (to → from) is turned by ±28°, so both strokes point back along the shaft.
void Arrow(QPainter& p, QPoint from, QPoint to) {
    p.setPen(QPen(kAccent, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QLineF line(to, from);
    QLineF a = line;
    a.setAngle(line.angle() + 28);
    a.setLength(18);
    QLineF b = line;
    b.setAngle(line.angle() - 28);
    b.setLength(18);
    p.drawLine(a);
    p.drawLine(b);
}

// A key is a panel with an ink border and its label centred in bold at size 22.
void Key(QPainter& p, const QRect& r, const QString& label) {
    Panel(p, r, Qt::white, kInk);
    Text(p, r, label, 22, kInk, true, Qt::AlignCenter);
}

// The corner radius is half the height, which makes a pill shape. An "on" chip has the accent fill
// and bold white text; an "off" chip has a pale fill and ink text.
void Chip(QPainter& p, const QRect& r, const QString& label, bool on) {
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kAccent : QColor(0xE0, 0xE6, 0xF4));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    Text(p, r, label, 18, on ? Qt::white : kInk, on, Qt::AlignCenter);
}

// The order of this list fixes the page numbers and file names: entry 1 becomes guide_1.png. Every
// scene gets r = (40, 176, 1000 × 381), so offsets such as r.x() + 600 place shapes inside that
// area.
std::vector<Page> Pages() {
    return {
        {"欢迎使用Verbika客服聊天助手", "把常用回复整理成话术，单击即可发送到聊天窗口。接下来用一分钟认识主要功能。",
         [](QPainter& p, const QRect& r) {
             ChatApp(p, QRect(r.x() + 120, r.y(), 460, r.height()));
             // Row 1 of the window is highlighted.
             KbWindow(p, QRect(r.x() + 600, r.y(), 300, r.height()), 1);
         }},
        {"话术窗口", "话术窗口停靠在屏幕右侧，分类、话术和搜索都在这里。",
         [](QPainter& p, const QRect& r) {
             KbWindow(p, QRect(r.x() + 560, r.y(), 340, r.height()));
             Arrow(p, QPoint(r.x() + 380, r.y() + 120), QPoint(r.x() + 540, r.y() + 120));
             Text(p, QRect(r.x() + 120, r.y() + 90, 250, 60), "始终在右侧待命", 24, kInk, true);
         }},
        {"三种话术范围", "公共话术全公司共享，个人话术只有自己可见，部门话术属于您所在的部门。",
         [](QPainter& p, const QRect& r) {
             Chip(p, QRect(r.x() + 180, r.y() + 40, 150, 44), "公共", true);
             Chip(p, QRect(r.x() + 360, r.y() + 40, 150, 44), "个人", false);
             Chip(p, QRect(r.x() + 540, r.y() + 40, 150, 44), "部门", false);
             KbWindow(p, QRect(r.x() + 180, r.y() + 110, 510, r.height() - 110), 0);
         }},
        {"拼音搜索", "在搜索框输入关键词或拼音首字母，马上找到需要的话术。",
         [](QPainter& p, const QRect& r) {
             const QRect box(r.x() + 220, r.y() + 30, 460, 50);
             Panel(p, box, Qt::white, kAccent);
             Text(p, box.adjusted(16, 0, 0, 0), "thh  (退换货)", 22, kInk);
             KbWindow(p, QRect(r.x() + 220, r.y() + 100, 460, r.height() - 100), 0);
         }},
        {"单击发送", "单击话术把它放进聊天输入框，双击直接发送；设置里可以调换这两种方式。",
         [](QPainter& p, const QRect& r) {
             ChatApp(p, QRect(r.x() + 80, r.y(), 460, r.height()), "您好，七天无理由退换货……");
             KbWindow(p, QRect(r.x() + 620, r.y(), 280, r.height()), 2);
             // The arrow runs from the highlighted reply window on the right down to the chat's
             // input box, which shows the typed reply.
             Arrow(p, QPoint(r.x() + 630, r.y() + 160), QPoint(r.x() + 520, r.bottom() - 60));
         }},
        {"话术快捷键", "为常用话术设置快捷键，在聊天窗口里一按就发。",
         [](QPainter& p, const QRect& r) {
             Key(p, QRect(r.x() + 250, r.y() + 110, 120, 90), "Ctrl");
             // The "+" signs sit in 60-unit gaps between the keys. The last key is narrower (90)
             // because it carries a single digit.
             Text(p, QRect(r.x() + 380, r.y() + 110, 60, 90), "+", 40, kInk, true, Qt::AlignCenter);
             Key(p, QRect(r.x() + 450, r.y() + 110, 120, 90), "Alt");
             Text(p, QRect(r.x() + 580, r.y() + 110, 60, 90), "+", 40, kInk, true, Qt::AlignCenter);
             Key(p, QRect(r.x() + 650, r.y() + 110, 90, 90), "1");
             Text(p, QRect(r.x() + 150, r.y() + 260, 700, 50), "→ 发送“欢迎光临本店”", 26, kAccent, true,
                  Qt::AlignCenter);
         }},
        {"自动吸附", "切换为自动吸附后，话术窗口会贴在当前聊天软件的旁边，随它移动。",
         [](QPainter& p, const QRect& r) {
             ChatApp(p, QRect(r.x() + 150, r.y(), 440, r.height()));
             KbWindow(p, QRect(r.x() + 590, r.y(), 260, r.height()), -1);
         }},
        {"置顶显示", "置顶显示时，话术窗口固定在屏幕右边缘，鼠标移开会自动收起。",
         [](QPainter& p, const QRect& r) {
             Panel(p, QRect(r.x() + 100, r.y(), 800, r.height()), kPale);
             KbWindow(p, QRect(r.x() + 640, r.y() + 10, 250, r.height() - 20), -1);
             Arrow(p, QPoint(r.x() + 560, r.y() + 200), QPoint(r.x() + 630, r.y() + 200));
         }},
        {"添加和编辑话术", "在分类上点右键可以新建话术，话术里可以插入图片、附件和表情。",
         [](QPainter& p, const QRect& r) {
             Panel(p, QRect(r.x() + 200, r.y(), 500, r.height()));
             Text(p, QRect(r.x() + 220, r.y() + 10, 460, 40), "新建话术", 22, kInk, true);
             Panel(p, QRect(r.x() + 220, r.y() + 60, 460, 44), kPale);
             Panel(p, QRect(r.x() + 220, r.y() + 120, 460, 150), kPale);
             for (int i = 0; i < 3; ++i) {
                 Panel(p, QRect(r.x() + 220 + i * 90, r.y() + 290, 76, 76), QColor(0xEA, 0xF2, 0xFF), kAccent);
             }
         }},
        {"表情和文档", "表情、云文档和本地文档都可以像话术一样一键发送给顾客。",
         [](QPainter& p, const QRect& r) {
             for (int i = 0; i < 8; ++i) {
                 // The eight cells form a grid of 4 columns and 2 rows, with 120-unit steps: i % 4
                 // gives the column and i / 4 the row.
                 const QRect cell(r.x() + 220 + (i % 4) * 120, r.y() + 30 + (i / 4) * 120, 100, 100);
                 Panel(p, cell, QColor(0xFF, 0xF4, 0xD6), QColor(0xF5, 0xC2, 0x42));
                 p.setBrush(QColor(0xF5, 0xC2, 0x42));
                 p.setPen(Qt::NoPen);
                 p.drawEllipse(cell.center(), 26, 26);
             }
             Panel(p, QRect(r.x() + 220, r.y() + 290, 460, 60), kPale);
             Text(p, QRect(r.x() + 240, r.y() + 290, 440, 60), "产品说明书.pdf", 20, kInk);
         }},
        {"AI 搜索与生成", "找不到合适的话术时，让 AI 根据知识库给出回答，也可以把文档生成话术。",
         [](QPainter& p, const QRect& r) {
             Panel(p, QRect(r.x() + 200, r.y() + 20, 500, 56), Qt::white, kAccent);
             Text(p, QRect(r.x() + 220, r.y() + 20, 480, 56), "顾客问：发票怎么开？", 20, kInk);
             Panel(p, QRect(r.x() + 200, r.y() + 100, 500, 200), QColor(0xEA, 0xF2, 0xFF), kAccent);
             Text(p, QRect(r.x() + 224, r.y() + 110, 460, 180),
                  "AI 回答：下单时填写发票抬头，发货后电子发票会发送到您的邮箱。", 20, kInk, false,
                  Qt::AlignLeft | Qt::AlignTop);
         }},
        {"导入和导出", "话术可以从表格导入，也可以导出备份，换电脑时一键恢复。",
         [](QPainter& p, const QRect& r) {
             Panel(p, QRect(r.x() + 180, r.y() + 60, 220, 260), QColor(0xE8, 0xF6, 0xEE), QColor(0x2E, 0xB8, 0x72));
             // The label covers the whole green panel and is centred in it.
             Text(p, QRect(r.x() + 180, r.y() + 60, 220, 260), "表格", 28, QColor(0x2E, 0x8B, 0x57), true,
                  Qt::AlignCenter);
             Arrow(p, QPoint(r.x() + 420, r.y() + 190), QPoint(r.x() + 560, r.y() + 190));
             KbWindow(p, QRect(r.x() + 580, r.y() + 30, 260, 320), -1);
         }},
        {"托盘菜单和设置", "任务栏托盘图标上点右键：切换账号、显示方式、设置、帮助和联系客服。",
         [](QPainter& p, const QRect& r) {
             const QRect menu(r.x() + 560, r.y(), 240, 300);
             Panel(p, menu);
             const char* items[] = {"切换账号", "切换为置顶显示", "设置", "帮助", "联系客服", "退出"};
             // The count of 6 matches the items array. Item 2 is drawn bold in the accent colour,
             // as the entry being pointed out.
             for (int i = 0; i < 6; ++i) {
                 Text(p, QRect(menu.x() + 24, menu.y() + 10 + i * 46, 200, 46), items[i], 20, i == 2 ? kAccent : kInk,
                      i == 2);
             }
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             // This is a dark bar along the bottom of the scene with an accent square in it.
             p.drawRect(r.x() + 100, r.bottom() - 40, 800, 40);
             p.setBrush(kAccent);
             p.drawRoundedRect(QRect(r.x() + 780, r.bottom() - 34, 28, 28), 6, 6);
         }},
        {"开始使用吧", "准备好了！有问题随时点“联系客服”，我们乐意帮忙。",
         [](QPainter& p, const QRect& r) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0xEA, 0xF2, 0xFF));
             // The circle and the three points of the tick share the horizontal centre of r. The
             // tick's lowest point is 55 units below the circle's centre.
             p.drawEllipse(QPoint(r.center().x(), r.y() + 170), 150, 150);
             QPainterPath tick;
             tick.moveTo(r.center().x() - 70, r.y() + 170);
             tick.lineTo(r.center().x() - 15, r.y() + 225);
             tick.lineTo(r.center().x() + 80, r.y() + 110);
             p.setPen(QPen(kAccent, 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             p.drawPath(tick);
         }},
    };
}

// The image is created at the saved size, and the painter's scale maps the whole 1080 × 657 canvas
// onto it, so every coordinate below is in canvas units.
QImage Draw(const Page& page, int number, int count) {
    // Opaque: the toolkit takes an opaque picture in without a conversion pass.
    QImage image(kSavedWidth, kSavedHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.scale(double(kSavedWidth) / kWidth, double(kSavedHeight) / kHeight);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The background gradient runs vertically from a pale blue at the top to white at the bottom.
    QLinearGradient background(0, 0, 0, kHeight);
    background.setColorAt(0, QColor(0xF7, 0xFA, 0xFF));
    background.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, kWidth, kHeight), background);
    Text(p, QRect(60, 36, kWidth - 120, 52), page.title, 36, kInk, true);
    Text(p, QRect(60, 92, kWidth - 120, 64), page.text, 22, kGrey, false, Qt::AlignLeft | Qt::AlignTop);
    // The lowest 84 pixels stay free for the paging buttons.
    page.scene(p, QRect(40, 176, kWidth - 80, kHeight - 176 - 100));
    // There is one dot per page, 22 units apart from x = 60 at height kHeight - 42. The current
    // page's dot has radius 7 in the accent colour, the others radius 5. With 14 pages the last
    // dot's centre is at 60 + 13 × 22 = 346.
    for (int i = 1; i <= count; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == number ? kAccent : kLine);
        p.drawEllipse(QPoint(60 + (i - 1) * 22, kHeight - 42), i == number ? 7 : 5, i == number ? 7 : 5);
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // The application object is created first because Qt needs one before fonts and text can be
    // drawn.
    QApplication app(argc, argv);
    // A missing folder argument prints the usage and exits with 2, which sets it apart from a
    // write failure (1).
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <image folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::vector<Page> pages = Pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const QString file = folder.filePath(QString("guide_%1.png").arg(number));
        // QImage::save picks the PNG format from the file suffix. The first file that cannot be
        // written stops the run, and the files already written are kept.
        if (!Draw(pages[i], number, static_cast<int>(pages.size())).save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
