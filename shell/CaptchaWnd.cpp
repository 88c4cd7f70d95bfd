/*
 * Runs the arithmetic captcha. Questions come from one process-wide minstd_rand, seeded by
 * SeedQuestions or else from the time at the first question. Each refresh draws a new question and
 * empties the answer box. Typing text equal to the answer closes the window with IDOK and posts
 * WM_CAPTCHA_OK to the owner.
 */
#include "shell/CaptchaWnd.h"

#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "shell/ShellMessages.h"

#include <ctime>
#include <optional>
#include <string>

namespace {

// Seeding anew with the time for each question, as a first thought would, gives the same question
// again when the agent asks for another one within the same second.
std::optional<std::minstd_rand>& Generator() {
    static std::optional<std::minstd_rand> generator;
    return generator;
}

// Set by InitWindow. The destructor clears it only while it still points at that window, so an
// older window ending does not wipe a newer one's pointer.
CCaptchaWnd* g_openCaptcha = nullptr;

std::u16string Number(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

} // namespace

CaptchaQuestion MakeCaptchaQuestion(std::minstd_rand& random) {
    auto draw = [&random](int modulus) { return static_cast<int>(random() % static_cast<unsigned>(modulus)); };
    CaptchaQuestion question;
    question.form = draw(3);
    int a = draw(10);
    int b = draw(10);
    int c = draw(10);
    int answer = 0;
    switch (question.form) {
    case 0:
        question.text = Number(a) + u" + " + Number(b) + u" + " + Number(c) + u" = ?";
        answer = a + b + c;
        break;
    case 1:
        // This keeps a + b - c from going negative by drawing a again in c - b to 9: b = 2, c = 7
        // gives draw(5) + 5, so a is 5 to 9 and the answer 0 to 4.
        if (b - c < 0) {
            a = draw(b - c + 10) - (b - c);
        }
        question.text = Number(a) + u" + " + Number(b) + u" - " + Number(c) + u" = ?";
        answer = a + b - c;
        break;
    default:
        // Likewise c is drawn again in b - a to 9: a = 3, b = 8 gives c from 5 to 9 and an answer
        // of 0 to 4.
        if (a - b < 0) {
            c = draw(a - b + 10) - (a - b);
        }
        question.text = Number(a) + u" - " + Number(b) + u" + " + Number(c) + u" = ?";
        answer = a - b + c;
        break;
    }
    question.answer = Number(answer);
    return question;
}

void CCaptchaWnd::SeedQuestions(uint32_t seed) {
    Generator().emplace(seed);
}

CCaptchaWnd::~CCaptchaWnd() {
    if (g_openCaptcha == this) {
        g_openCaptcha = nullptr;
    }
}

CCaptchaWnd* CCaptchaWnd::OpenCaptcha() {
    return g_openCaptcha;
}

void CCaptchaWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    g_openCaptcha = this;
    m_label = m_pm.FindControl<CLabelUI>(u"captcha_label");
    m_edit = m_pm.FindControl<CEditUI>(u"captcha_edit");
    m_refresh = m_pm.FindControl(u"captcha_btn");
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleCaptcha);
    }
    if (m_refresh) {
        m_refresh->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnRefreshClick();
            }
            return true;
        };
    }
    if (m_edit) {
        m_edit->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
                OnAnswerChanged();
            }
            return true;
        };
    }
    OnRefreshClick();
    if (m_edit) {
        m_pm.SetFocus(m_edit);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CCaptchaWnd::OnRefreshClick() {
    std::optional<std::minstd_rand>& generator = Generator();
    if (!generator) {
        generator.emplace(static_cast<uint32_t>(std::time(nullptr)));
    }
    const CaptchaQuestion question = MakeCaptchaQuestion(*generator);
    m_question = question.text;
    m_answer = question.answer;
    if (m_label) {
        m_label->SetText(m_question);
    }
    // Drops the previous attempt so the box is empty for the new question.
    if (m_edit && !m_edit->GetText().empty()) {
        m_edit->SetText(u"");
    }
}

void CCaptchaWnd::OnAnswerChanged() {
    // Only the exact decimal text matches; while no answer is set, nothing closes.
    if (!m_edit || m_answer.empty() || m_edit->GetText() != m_answer) {
        return;
    }
    // Copied before Close so nothing of the window is read after it closes.
    const HWND owner = m_owner;
    Close(IDOK);
    if (owner) {
        ::PostMessage(owner, WM_CAPTCHA_OK, 0, 0);
    }
}
