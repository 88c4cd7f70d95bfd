#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <cstdint>
#include <random>
#include <string>

class CEditUI;
class CLabelUI;

// One arithmetic question of three one-digit numbers whose answer is never negative (0 to 27).
struct CaptchaQuestion {
    int form = 0; // 0: a + b + c, 1: a + b - c, 2: a - b + c
    std::u16string text;
    std::u16string answer; // decimal
};

// Draws the form, then a, b and c from the generator, drawing again the number that would make
// the answer negative.
CaptchaQuestion MakeCaptchaQuestion(std::minstd_rand& random);

// The captcha before an SMS code is sent: typing the right answer closes it at once and tells
// the owner with WM_CAPTCHA_OK; a wrong answer does nothing.
class CCaptchaWnd : public CustomWindowImplBase {
public:
    explicit CCaptchaWnd(HWND owner) : m_owner(owner) {}
    ~CCaptchaWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CCaptchaWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CCaptchaWnd"); }
    void InitWindow() override;

    const std::u16string& GetQuestion() const { return m_question; }

    // The questions of the process come from one generator, seeded once with the time; tests seed
    // it themselves.
    static void SeedQuestions(uint32_t seed);
    // The captcha on the screen, if any (there is one at a time).
    static CCaptchaWnd* OpenCaptcha();

private:
    void OnRefreshClick();
    void OnAnswerChanged();

    HWND m_owner = nullptr;
    std::u16string m_question;
    std::u16string m_answer;
    CLabelUI* m_label = nullptr;
    CEditUI* m_edit = nullptr;
    CControlUI* m_refresh = nullptr;
};
