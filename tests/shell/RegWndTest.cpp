/*
 * Tests the sign-up window three ways: the captcha question generator on its own, the static
 * checks for email addresses and mobile numbers, and a live window driven through its steps
 * against a recording HTTP server. A CaptchaAnswerer made before a click arms a timer on a hidden
 * window, and the click's modal captcha loop later dispatches that timer to type answers or
 * cancel. RegWndTest opens the window, sends clicks as DUI notifications and lets WaitForReply run
 * the HTTP task thread only until the expected request has been recorded and its reply posted
 * back. Each awaited click must first store m_postedBefore, since WaitForReply compares the posted
 * queue against it.
 */
#include "shell/RegWnd.h"

#include "LoginTestSupport.h"
#include "foundation/Digest.h"
#include "foundation/TextUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "service/TaskManager.h"
#include "shell/CaptchaWnd.h"

#include <regex>
#include <set>

namespace {

using namespace logintest;

// Eleven digits with a leading 1, which IsSignUpMobile accepts. The step-2 smsId, the finish
// session and the guide's login id are all expected to be built from it.
constexpr const char16_t* kMobile = u"13912345678";

// Answers the captcha once a modal loop runs it: first the given wrong answers, then the right one.
class CaptchaAnswerer {
public:
    // The wrong answers are typed in order, one per timer tick, before the solved one. With answer
    // false, the final tick cancels the captcha instead of solving it.
    explicit CaptchaAnswerer(std::vector<std::u16string> wrongFirst = {}, bool answer = true)
        : m_state(std::make_shared<State>()) {
        m_state->wrong = std::move(wrongFirst);
        m_state->answer = answer;
        // The handler captures its own copy of the shared state rather than this, so it updates
        // the same counters that StillOpenAfterWrong and Seen read.
        auto state = m_state;
        m_window = std::make_unique<RecordingWindow>(
            u"parlavox_TestCaptchaAnswerer", std::u16string(),
            [state](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                // Only timer ticks act, and only while a captcha window exists. Ticks that fire
                // before the click has opened the captcha fall through and leave the timer
                // running.
                CCaptchaWnd* captcha = message == WM_TIMER ? CCaptchaWnd::OpenCaptcha() : nullptr;
                if (!captcha || !::IsWindow(captcha->GetHWND())) {
                    return std::nullopt;
                }
                auto* edit = captcha->GetPaintManager().FindControl<CEditUI>(u"captcha_edit");
                // Every acting tick records the question, so Seen counts ticks that met an open
                // captcha. One wrong answer followed by the right one gives 2.
                state->questions.push_back(captcha->GetQuestion());
                if (state->onOpen) {
                    state->onOpen();
                }
                // A wrong answer returns with the timer still armed, so the next tick answers
                // again while the same captcha stays up.
                if (state->next < state->wrong.size()) {
                    edit->SetText(state->wrong[state->next++]);
                    captcha->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
                    // Read straight after the text-change notification, so it shows whether a
                    // wrong answer by itself closed the captcha.
                    state->stillOpenAfterWrong = ::IsWindow(captcha->GetHWND());
                    return std::nullopt;
                }
                if (!state->answer) {
                    captcha->Close(IDCANCEL);
                } else {
                    // The correct answer is computed from the question text shown in the window
                    // and then typed in as decimal digits.
                    const std::string answer = std::to_string(SolveCaptcha(captcha->GetQuestion()));
                    edit->SetText(Utf8ToUtf16(answer));
                    captcha->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
                }
                // The timer dies only after the final answer or the cancel, so one answerer serves
                // exactly one captcha session.
                KillTimer(hwnd, 1);
                return std::nullopt;
            });
        // Timer id 1 at 10 ms. It matches the KillTimer id in the handler.
        SetTimer(m_window->Handle(), 1, 10);
    }
    bool StillOpenAfterWrong() const { return m_state->stillOpenAfterWrong; }
    // Runs while the captcha is open, before it is answered.
    void OnOpen(std::function<void()> probe) { m_state->onOpen = std::move(probe); }
    size_t Seen() const { return m_state->questions.size(); }

private:
    // Shared between the object and the window handler. next indexes into wrong, and questions
    // grows once per acting tick.
    struct State {
        std::vector<std::u16string> wrong;
        size_t next = 0;
        bool answer = true;
        bool stillOpenAfterWrong = false;
        std::vector<std::u16string> questions;
        std::function<void()> onOpen;
    };
    std::shared_ptr<State> m_state;
    // Destroying the answerer destroys this window and its timer, so answerers scoped to one click
    // cannot act on a later captcha.
    std::unique_ptr<RecordingWindow> m_window;
};

class RegWndTest : public LoginTest {
protected:
    // A fixed question seed makes the captcha questions repeatable across runs.
    void SetUp() override {
        LoginTest::SetUp();
        CCaptchaWnd::SeedQuestions(20240601);
    }
    void TearDown() override {
        // Stops any HTTP task thread a test left running before the base teardown.
        TaskManager::GetInstance().Shutdown();
        LoginTest::TearDown();
    }
    // Returns null if creation fails. The HWND is kept separately so Closed can check the window
    // after it has gone.
    CRegWnd* Open() {
        auto* wnd = WindowImplBase::New<CRegWnd>();
        if (!wnd->Create(nullptr, kTitleReg, UI_WNDSTYLE_DIALOG, 0)) {
            return nullptr;
        }
        m_hwnd = wnd->GetHWND();
        m_ui.PumpUntilIdle();
        return wnd;
    }
    template <class T = CControlUI> T* Find(std::u16string_view name) {
        return m_wnd->GetPaintManager().FindControl<T>(name);
    }
    void Type(std::u16string_view name, std::u16string_view text) { Find<CEditUI>(name)->SetText(text); }
    // Sends the notification without pumping messages. Callers pump themselves when queued work
    // must run.
    void Click(std::u16string_view name) { m_wnd->GetPaintManager().SendNotify(Find(name), DUI_MSGTYPE_CLICK); }
    std::u16string Status() { return Find<CLabelUI>(u"statusInfo")->GetText(); }
    std::u16string CodeButton() { return Find<CButtonUI>(u"reg_code_btn")->GetText(); }
    bool Closed() const { return !::IsWindow(m_hwnd); }
    // Until the stand-in has answered the path as often as asked and the reply was handled. The
    // task thread runs only meanwhile: its pause between tasks would wait for the virtual clock,
    // which the countdown needs for itself.
    bool WaitForReply(const std::string& path, size_t count = 1) {
        // Both conditions must hold: the server has recorded count requests on the path, and the
        // UI queue has grown past m_postedBefore. The thread is then shut down, and the last pump
        // lets the window handle the posted reply.
        TaskManager::GetInstance().StartHttpThread();
        const bool replied = PumpUntil([&] { return Server().CountRequests(path) >= count; }) &&
                             PumpUntil([&] { return m_ui.Posted().size() > m_postedBefore; });
        TaskManager::GetInstance().Shutdown();
        m_ui.PumpUntilIdle();
        return replied;
    }
    // The answerer lives through the click and the pump, then disappears. The request it triggers
    // stays queued until a WaitForReply starts the thread.
    void RequestCode(std::vector<std::u16string> wrongFirst = {}) {
        CaptchaAnswerer answerer(std::move(wrongFirst));
        m_postedBefore = m_ui.Posted().size();
        Click(u"reg_code_btn");
        m_ui.PumpUntilIdle();
    }
    // Through step 1 to the company form.
    void ReachStep2(std::u16string_view mobile = kMobile) {
        // Uses ASSERT internally, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test
        // when it fails.
        Type(u"reg_mobile_edit", mobile);
        RequestCode();
        ASSERT_TRUE(WaitForReply("/client/register/step1"));
        Type(u"reg_code_edit", u"" + Utf8ToUtf16(standin::kSignUpSmsCode));
        Find<CCheckBoxUI>(u"reg_term_check")->SetCheck(true);
        // Clearing the recorded requests makes the step-2 count start at zero. Resetting
        // m_postedBefore makes WaitForReply wait for this reply and not the step-1 one.
        Server().ClearRequests();
        m_postedBefore = m_ui.Posted().size();
        Click(u"reg_next_btn");
        ASSERT_TRUE(WaitForReply("/client/register/step2"));
        ASSERT_TRUE(Find(u"reg_finish_btn")->IsVisible());
    }
    // The first password is always the same value. Only the confirmation and the email vary, so
    // callers can spoil one of them.
    void FillCompany(std::u16string_view password2 = u"Pa55-新密码", std::u16string_view email = u"") {
        Type(u"reg_company_edit", u"星河贸易");
        Type(u"reg_name_edit", u"李雷");
        Type(u"reg_pwd_edit", u"Pa55-新密码");
        Type(u"reg_pwd2_edit", password2);
        Type(u"reg_email_edit", email);
        Type(u"reg_tg_edit", u"TG7");
    }

    CRegWnd* m_wnd = nullptr;
    HWND m_hwnd = nullptr;
    size_t m_postedBefore = 0;
};

// Three thousand seeds must together produce all three sign forms and both extreme answers, 0 and
// 27. Every question must also solve to the answer it carries.
TEST(CaptchaQuestion, EveryFormStaysBetweenZeroAnd27AndMatchesItsText) {
    std::set<int> forms;
    std::set<int> answers;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::minstd_rand random(seed);
        const CaptchaQuestion question = MakeCaptchaQuestion(random);
        const int answer = std::stoi(Utf16ToUtf8(question.answer));
        ASSERT_EQ(SolveCaptcha(question.text), answer) << Utf16ToUtf8(question.text);
        ASSERT_GE(answer, 0) << Utf16ToUtf8(question.text);
        ASSERT_LE(answer, 27) << Utf16ToUtf8(question.text);
        const std::string text = Utf16ToUtf8(question.text);
        const std::string expectedSigns = question.form == 0 ? "++" : question.form == 1 ? "+-" : "-+";
        // The text holds its two operators at characters 2 and 6. Form 0 is two plus signs, form 1
        // is plus then minus, and form 2 is minus then plus.
        ASSERT_EQ(std::string() + text[2] + text[6], expectedSigns) << text;
        forms.insert(question.form);
        answers.insert(answer);
    }
    EXPECT_EQ(forms, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(answers.count(0));
    EXPECT_TRUE(answers.count(27));
    // A fixed seed gives the same questions; the generator draws on between questions.
    std::minstd_rand first(7);
    std::minstd_rand second(7);
    // Two generators on seed 7 give the same first question. Five further draws from one of them
    // must not all repeat, which shows the generator state advances.
    const CaptchaQuestion a = MakeCaptchaQuestion(first);
    EXPECT_EQ(a.text, MakeCaptchaQuestion(second).text);
    std::set<std::u16string> next;
    for (int i = 0; i < 5; ++i) {
        next.insert(MakeCaptchaQuestion(first).text);
    }
    EXPECT_GT(next.size(), 1u);
}

TEST(RegWndChecks, EmailAddressesAndMobileNumbers) {
    struct Case {
        std::u16string text;
        bool valid;
    };
    // A dot before the @ is refused, as are non-ASCII letters, spaces, a trailing newline and a
    // missing or empty domain part. Several dot-separated labels after the @ are accepted.
    const std::vector<Case> emails = {
        {u"li@example.com", true},   {u"a_b-c@x-y_z.com.cn", true}, {u"Li.Lei@example.com", false},
        {u"li@example", false},      {u"li@@example.com", false},   {u"@example.com", false},
        {u"li@example.", false},     {u"li@.com", false},           {u"李@example.com", false},
        {u"li @example.com", false}, {u"LI9@EX.A.B.C", true},       {u"li@example.com\n", false},
    };
    for (const Case& c : emails) {
        EXPECT_EQ(CRegWnd::IsEmailAddress(c.text), c.valid) << Utf16ToUtf8(c.text);
    }
    // Only eleven ASCII digits with a leading 1 pass. Ten digits, twelve digits, a letter or a
    // space all fail.
    const std::vector<Case> mobiles = {
        {u"13912345678", true},   {u"23912345678", false}, {u"1391234567", false},
        {u"139123456789", false}, {u"1391234567a", false}, {u"1 912345678", false},
    };
    for (const Case& c : mobiles) {
        EXPECT_EQ(CRegWnd::IsSignUpMobile(c.text), c.valid) << Utf16ToUtf8(c.text);
    }
    // The countdown label format, checked for the full 60 seconds.
    EXPECT_EQ(CRegWnd::FormatCountdown(60), u"60s后重新获取");
}

TEST_F(RegWndTest, ABadMobileNumberIsRefusedBeforeTheCaptchaAndAnyRequest) {
    m_wnd = Open();
    ASSERT_NE(m_wnd, nullptr);
    // The caption check also confirms that the window finished loading its layout.
    EXPECT_EQ(Find<CLabelUI>(u"windowcaption")->GetText(), u"注册Verbika客服聊天助手");
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"", u"请输入手机号码"},
        {u"23912345678", u"手机号码格式错误，请输入11位手机号码"},
        {u"1391234567a", u"手机号码格式错误，请输入11位手机号码"},
        {u"1391234567", u"手机号码格式错误，请输入11位手机号码"},
    };
    for (const auto& [mobile, status] : cases) {
        // A fresh answerer for each case. Seen staying 0 proves the mobile check ran before any
        // captcha was shown.
        CaptchaAnswerer answerer;
        Type(u"reg_mobile_edit", mobile);
        Click(u"reg_code_btn");
        m_ui.PumpUntilIdle();
        EXPECT_EQ(Status(), status) << Utf16ToUtf8(mobile);
        EXPECT_EQ(answerer.Seen(), 0u);
        // Next applies the same mobile check and leaves its button enabled after the refusal.
        Click(u"reg_next_btn");
        EXPECT_EQ(Status(), status) << Utf16ToUtf8(mobile);
        EXPECT_TRUE(Find(u"reg_next_btn")->IsEnabled());
    }
    Type(u"reg_mobile_edit", kMobile);
    // A valid number with a code typed in, but no code ever requested: the window refuses locally,
    // and the pump below shows nothing was sent.
    Type(u"reg_code_edit", u"1234");
    Click(u"reg_next_btn");
    EXPECT_EQ(Status(), u"短信验证码无效，请重新获取");
    EXPECT_TRUE(Find(u"reg_next_btn")->IsEnabled());
    m_ui.PumpUntilIdle();
    EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(RegWndTest, SignUpRunsThroughItsThreeStepsAndTheGuideLogsInAsAdminOfTheMobile) {
    m_wnd = Open();
    ASSERT_NE(m_wnd, nullptr);
    Type(u"reg_mobile_edit", kMobile);
    {
        // A wrong answer leaves the captcha open and sends nothing; the right one closes it at once.
        CaptchaAnswerer answerer({u"99"});
        bool masked = false;
        // The probe runs inside the modal loop while the captcha is open. It records whether the
        // mask control was visible at any acting tick.
        answerer.OnOpen([&] { masked = masked || Find(u"mask")->IsVisible(); });
        m_postedBefore = m_ui.Posted().size();
        // Returns only after the modal captcha loop has ended, so the answerer's results can be
        // checked straight away.
        Click(u"reg_code_btn");
        EXPECT_TRUE(answerer.StillOpenAfterWrong());
        // One tick typed the wrong answer and a second typed the right one.
        EXPECT_EQ(answerer.Seen(), 2u);
        EXPECT_TRUE(masked);
        EXPECT_FALSE(Find(u"mask")->IsVisible());
    }
    m_ui.PumpUntilIdle();
    EXPECT_EQ(CCaptchaWnd::OpenCaptcha(), nullptr);
    // The countdown starts once the captcha is answered, before the server has replied.
    EXPECT_EQ(CodeButton(), u"60s后重新获取");
    EXPECT_FALSE(Find(u"reg_code_btn")->IsEnabled());
    ASSERT_TRUE(WaitForReply("/client/register/step1"));
    const standin::RecordedRequest step1 = Server().Requests("/client/register/step1").at(0);
    EXPECT_EQ(step1.Field("mobile"), Utf16ToUtf8(kMobile));
    EXPECT_EQ(step1.Field("appOS"), "pc2");
    // The token is expected to be the app-token signature of the time field the same request sent.
    EXPECT_EQ(step1.Field("token"), SignWithAppToken(step1.Field("time")));
    // The countdown runs on the virtual clock, one second a tick.
    m_ui.AdvanceBy(1000);
    // Each 1000 ms of virtual time takes one second off: 60 becomes 59, and three more seconds
    // give 56.
    EXPECT_EQ(CodeButton(), u"59s后重新获取");
    m_ui.AdvanceBy(3000);
    EXPECT_EQ(CodeButton(), u"56s后重新获取");

    // Step 2 with a wrong code, then the right one; the terms must be accepted first.
    Type(u"reg_code_edit", u"000000");
    // The terms box is still unchecked, so the click is refused before the wrong code is sent.
    Click(u"reg_next_btn");
    EXPECT_EQ(Status(), u"请勾选《服务条款》和《隐私政策》");
    Find<CCheckBoxUI>(u"reg_term_check")->SetCheck(true);
    m_postedBefore = m_ui.Posted().size();
    Click(u"reg_next_btn");
    // The button is disabled while the step-2 request is in flight and enabled again after the
    // refusal below.
    EXPECT_FALSE(Find(u"reg_next_btn")->IsEnabled());
    ASSERT_TRUE(WaitForReply("/client/register/step2"));
    EXPECT_EQ(Status(), u"验证码有误，请重新输入");
    EXPECT_TRUE(Find(u"reg_next_btn")->IsEnabled());
    Type(u"reg_code_edit", Utf8ToUtf16(standin::kSignUpSmsCode));
    m_postedBefore = m_ui.Posted().size();
    Click(u"reg_next_btn");
    // Count 2, because the refused attempt with 000000 is still recorded. Index 1 is therefore the
    // accepted attempt.
    ASSERT_TRUE(WaitForReply("/client/register/step2", 2));
    const standin::RecordedRequest step2 = Server().Requests("/client/register/step2").at(1);
    // The smsId is expected to be built from the mobile number, as the server issued it in the
    // step-1 reply.
    EXPECT_EQ(step2.Field("smsId"), "sms-" + Utf16ToUtf8(kMobile));
    EXPECT_EQ(step2.Field("code"), standin::kSignUpSmsCode);
    EXPECT_TRUE(Find(u"reg_finish_btn")->IsVisible());
    EXPECT_FALSE(Find(u"reg_next_btn")->IsVisible());
    EXPECT_EQ(Find<CTabLayoutUI>(u"switchtabs")->GetCurSel(), 1);
    EXPECT_TRUE(Find<COptionUI>(u"step2_option")->IsSelected());
    EXPECT_FALSE(Find(u"step1_option")->IsEnabled());
    // The countdown stopped with step 2.
    const std::u16string stopped = CodeButton();
    m_ui.AdvanceBy(5000);
    EXPECT_EQ(CodeButton(), stopped);

    // The company form: each refusal names its field and sends nothing.
    Server().ClearRequests();
    // The server was cleared just above, so the empty check after the loop covers every refusal
    // case.
    const std::vector<std::tuple<std::u16string_view, std::u16string_view, std::u16string_view>> refusals = {
        {u"reg_company_edit", u"", u"请输入公司名"},
        {u"reg_name_edit", u"", u"请输入姓名"},
        {u"reg_pwd_edit", u"", u"请输入登录密码"},
        {u"reg_pwd2_edit", u"", u"请输入确认密码"},
        {u"reg_pwd2_edit", u"Pa55-新密吗", u"两次输入的密码不一致，请重新输入"},
        {u"reg_email_edit", u"li@example", u"电子邮箱格式错误，请重新输入"},
    };
    for (const auto& [field, value, status] : refusals) {
        // Each case refills every field first, so exactly one field is wrong. The finish button
        // stays enabled because nothing was sent.
        FillCompany();
        Type(field, value);
        Click(u"reg_finish_btn");
        EXPECT_EQ(Status(), status) << Utf16ToUtf8(field);
        EXPECT_TRUE(Find(u"reg_finish_btn")->IsEnabled());
    }
    m_ui.PumpUntilIdle();
    EXPECT_TRUE(Server().Requests().empty());

    FillCompany(u"Pa55-新密码", u"li.lei@example.com");
    FillCompany(u"Pa55-新密码", u"li_lei@mail.example.com");
    m_postedBefore = m_ui.Posted().size();
    // The last FillCompany above decides the fields sent, which is why the recorded email is the
    // second address.
    Click(u"reg_finish_btn");
    ASSERT_TRUE(WaitForReply("/client/register/finish"));
    const standin::RecordedRequest finish = Server().Requests("/client/register/finish").at(0);
    // The session from step 2 travels in the query string; the form fields are in the body.
    EXPECT_EQ(finish.QueryParam("JSESSIONID"), "session-sms-" + Utf16ToUtf8(kMobile));
    EXPECT_EQ(finish.Field("companyName"), "星河贸易");
    EXPECT_EQ(finish.Field("linkMan"), "李雷");
    EXPECT_EQ(finish.Field("pwd"), "Pa55-新密码");
    EXPECT_EQ(finish.Field("email"), "li_lei@mail.example.com");
    EXPECT_EQ(finish.Field("referCode"), "TG7");
    EXPECT_EQ(finish.Field("agentId"), "pc2");
    EXPECT_FALSE(Find(u"reg_layout")->IsVisible());
    EXPECT_TRUE(Find(u"guide_layout")->IsVisible());
    EXPECT_EQ(Find<CLabelUI>(u"guide_account")->GetText(), kMobile);

    // The guide's login: a new login window logs in at once as admin@ + the mobile number.
    NoticeCloser notices;
    // The guide's login must not raise any notice. Closing this window and the automatic login
    // both happen within the pump that follows.
    Click(u"guide_login_btn");
    m_ui.PumpUntilIdle();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(notices.Seen().empty());
    EXPECT_TRUE(GlobalData::GetInstance().loggedIn);
    EXPECT_EQ(GlobalData::GetInstance().account, u"admin@" + std::u16string(kMobile));
    ASSERT_EQ(Server().CountRequests("/client/login"), 1u);
    EXPECT_EQ(Server().Requests("/client/login")[0].Field("userId"), "admin@" + Utf16ToUtf8(kMobile));
}

TEST_F(RegWndTest, TheEmailMayBeLeftEmptyAndIsThenSentEmpty) {
    m_wnd = Open();
    ASSERT_NE(m_wnd, nullptr);
    // A number of its own: the stand-in keeps the sign-ups of the cases before.
    ASSERT_NO_FATAL_FAILURE(ReachStep2(u"13912340000"));
    // The email is deliberately empty, and the rule that passes it is a different one from the
    // format check.
    FillCompany(u"Pa55-新密码", u"");
    m_postedBefore = m_ui.Posted().size();
    Click(u"reg_finish_btn");
    // An empty status right after the click shows the empty email passed the local checks.
    EXPECT_EQ(Status(), u"");
    ASSERT_TRUE(WaitForReply("/client/register/finish"));
    const standin::RecordedRequest finish = Server().Requests("/client/register/finish").at(0);
    // The field is still sent, just with an empty value.
    EXPECT_TRUE(finish.HasField("email"));
    EXPECT_EQ(finish.Field("email"), "");
    EXPECT_EQ(finish.Field("companyName"), "星河贸易");
    EXPECT_TRUE(Find(u"guide_layout")->IsVisible());
}

TEST_F(RegWndTest, ATakenMobileNumberResetsTheCodeButtonWhileOtherFailuresCountOn) {
    m_wnd = Open();
    ASSERT_NE(m_wnd, nullptr);
    // A number the server reports as already registered.
    Type(u"reg_mobile_edit", Utf8ToUtf16(standin::kTakenMobile));
    RequestCode();
    ASSERT_TRUE(WaitForReply("/client/register/step1"));
    // Only the start of the message is fixed; the server may add to it.
    EXPECT_EQ(Status().rfind(u"该手机号已经注册过", 0), 0u) << Utf16ToUtf8(Status());
    // A taken number restores the button at once, and the two seconds below show that no countdown
    // resumes.
    EXPECT_EQ(CodeButton(), u"获取验证码");
    EXPECT_TRUE(Find(u"reg_code_btn")->IsEnabled());
    m_ui.AdvanceBy(2000);
    EXPECT_EQ(CodeButton(), u"获取验证码");

    // Any other failure: the message, and the countdown runs on to its end.
    Server().SetFault("/client/register/step1", standin::Fault::Status(500).Times(1));
    // The fault above makes the next step-1 request fail once with status 500.
    Type(u"reg_mobile_edit", kMobile);
    RequestCode();
    // Count 2, because the taken-number request is still recorded.
    ASSERT_TRUE(WaitForReply("/client/register/step1", 2));
    EXPECT_FALSE(Status().empty());
    EXPECT_EQ(CodeButton(), u"60s后重新获取");
    // Starting from 60, 59 virtual seconds leave 1. One more second restores the button's label
    // and enables it.
    m_ui.AdvanceBy(59000);
    EXPECT_EQ(CodeButton(), u"1s后重新获取");
    EXPECT_FALSE(Find(u"reg_code_btn")->IsEnabled());
    m_ui.AdvanceBy(1000);
    EXPECT_EQ(CodeButton(), u"获取验证码");
    EXPECT_TRUE(Find(u"reg_code_btn")->IsEnabled());
    // Nothing was kept from the failed request.
    Type(u"reg_code_edit", u"246810");
    // Without a successful step 1 there is no SMS id, so any typed code is refused locally.
    Find<CCheckBoxUI>(u"reg_term_check")->SetCheck(true);
    Click(u"reg_next_btn");
    EXPECT_EQ(Status(), u"短信验证码无效，请重新获取");
}

TEST_F(RegWndTest, ClosingTheWindowStopsTheCountdownAndACancelledCaptchaSendsNothing) {
    m_wnd = Open();
    ASSERT_NE(m_wnd, nullptr);
    Type(u"reg_mobile_edit", kMobile);
    {
        // The answerer cancels the captcha on its first acting tick and is destroyed before the
        // pump below.
        CaptchaAnswerer cancel({}, false);
        Click(u"reg_code_btn");
    }
    m_ui.PumpUntilIdle();
    // After a cancel the mask is hidden, the button is unchanged, and no request was made.
    EXPECT_FALSE(Find(u"mask")->IsVisible());
    EXPECT_EQ(CodeButton(), u"获取验证码");
    EXPECT_TRUE(Server().Requests().empty());
    // The HTTP thread is never started here, so the request stays queued while the countdown shows
    // 60.
    RequestCode();
    EXPECT_EQ(CodeButton(), u"60s后重新获取");
    // Cancel closes the window while the countdown is running. The later clock advance must not
    // reach the destroyed window.
    Click(u"reg_cancel_btn");
    m_ui.PumpUntilIdle();
    EXPECT_TRUE(Closed());
    m_ui.AdvanceBy(3000);
}

} // namespace
