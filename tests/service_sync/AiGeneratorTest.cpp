// The AI reply generator's worker against the stand-in service and the stand-in model endpoint on an
// origin of its own.
#include "SyncTestSupport.h"

#include "foundation/WindowMessages.h"
#include "service/AiChatClient.h"
#include "AiModelSupport.h"
#include <fstream>

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using synctest::Delivered;
using synctest::ResultWindow;
using namespace aimodel;

// Fixture shared by the generator tests: ServiceDbTest's service and database, the model server on
// its own origin, a ResultWindow that records what the client posts, and an optional ModelGate
// that holds model requests open.
class AiGeneratorTest : public synctest::ServiceDbTest {
protected:
    // StartModelOrigin keeps its server across suites, so later suites only get true back without
    // starting another.
    static void SetUpTestSuite() { ASSERT_TRUE(StartModelOrigin()); }

    // Resets the singleton client and the model server's script, recorded requests and faults, so
    // no test sees what an earlier one left; each test also points the service at the model URL
    // and sets a maximum length of 3000.
    void SetUp() override {
        ServiceDbTest::SetUp();
        Client().ResetForTest();
        Model().model->SetScript(standin::StandinAiModel::SampleScript());
        Model().server->ClearRequests();
        Model().server->ClearFaults();
        Service().SetAiModelUrl(Model().model->Url());
        Service().SetAiMaxLength(3000);
        m_window = std::make_unique<ResultWindow>();
        // The client posts its progress and done messages to this window, and Done and Progress
        // read them from it.
        Client().SetWindow(m_window->Handle());
    }

    // The gate is opened first: a worker held in a model request could never return, and
    // JoinWorkers would wait for ever. The window is detached and destroyed only after the workers
    // are joined, so no late post goes to a dead handle.
    void TearDown() override {
        if (m_gate) {
            m_gate->Open();
        }
        Client().JoinWorkers();
        Client().SetWindow(nullptr);
        // Removes the gate's interceptor so the next test's model requests pass straight through.
        Model().server->SetInterceptor(nullptr);
        m_window.reset();
        ServiceDbTest::TearDown();
    }

    static AiChatClient& Client() { return AiChatClient::GetInstance(); }
    static standin::StandinServer& ModelServer() { return *Model().server; }

    // Each call installs a fresh gate that starts closed; the fixture keeps it so TearDown can
    // release it.
    ModelGate& Gate() {
        m_gate = std::make_unique<ModelGate>();
        m_gate->Install(ModelServer());
        return *m_gate;
    }

    std::vector<Delivered> Done() const { return m_window->Of(WM_AI_CHAT_DONE); }
    std::vector<Delivered> Progress() const { return m_window->Of(WM_AI_CHAT_PROGRESS); }

    // Runs one generation of the content to its end.
    uint32_t Generate(const std::u16string& content) {
        // The worker takes its content from this public field, so it must be set before
        // StartThread.
        Client().content = content;
        const uint32_t serial = Client().StartThread();
        // Waits for the done message rather than for IsRunning, so the end is also checked to have
        // been posted.
        EXPECT_TRUE(RunUntil([&] { return !Done().empty(); }));
        return serial;
    }

    std::unique_ptr<ResultWindow> m_window;
    std::unique_ptr<ModelGate> m_gate;
};

TEST_F(AiGeneratorTest, TalksTurnByTurnUntilTheServiceSaysTheListIsEmpty) {
    const uint32_t serial = Generate(u"本店发货与售后说明");

    const auto modelRequests = ModelServer().Requests(standin::StandinAiModel::kPath);
    // Three model turns: the sample script's third reply is the empty list.
    ASSERT_EQ(modelRequests.size(), 3u);
    EXPECT_EQ(Server().CountRequests("/client/ai/json"), 3u);
    // The third turn's "[]" ends it before its replies are asked for.
    EXPECT_EQ(Server().CountRequests("/client/ai/faq"), 2u);

    const std::vector<std::string> script = standin::StandinAiModel::SampleScript();
    const json third = json::parse(modelRequests[2].body);
    // The third request carries the whole history: the first prompt, two model replies and two
    // follow-up prompts, alternating between user and assistant.
    ASSERT_EQ(third["messages"].size(), 5u);
    const std::vector<std::string> roles{"user", "assistant", "user", "assistant", "user"};
    for (size_t i = 0; i < roles.size(); ++i) {
        EXPECT_EQ(third["messages"][i]["role"], roles[i]) << i;
    }
    EXPECT_EQ(third["messages"][1]["content"], script[0]);
    EXPECT_EQ(third["messages"][3]["content"], script[1]);
    // The first user message is a fixed instruction with the source content appended after a
    // newline.
    const std::string first = third["messages"][0]["content"];
    EXPECT_TRUE(first.starts_with("请把下面的资料整理成客服话术"));
    EXPECT_TRUE(first.ends_with("\n本店发货与售后说明"));
    EXPECT_EQ(third["messages"][2]["content"], "继续整理剩下的内容，没有了就输出[]");
    EXPECT_EQ(third["messages"][4]["content"], third["messages"][2]["content"]);

    // Each turn's replies travel with its message; the window takes them into the client's list.
    const auto progress = Progress();
    // Two progress messages, one for each turn that produced replies before the empty list ended
    // the run.
    ASSERT_EQ(progress.size(), 2u);
    size_t taken = 0;
    for (const Delivered& turn : progress) {
        // lParam carries the generation's serial, so the window can tell which run a turn belongs
        // to.
        EXPECT_EQ(static_cast<uint32_t>(turn.lParam), serial);
        auto* nodes = const_cast<AiChatTurn*>(turn.As<AiChatTurn>());
        ASSERT_NE(nodes, nullptr);
        taken += nodes->nodes.size();
        // With the matching serial, AcceptTurn returns true and adds the turn's nodes to items,
        // five in all over the two turns.
        EXPECT_TRUE(Client().AcceptTurn(serial, *nodes));
    }
    EXPECT_EQ(taken, 5u);
    ASSERT_EQ(Client().items.size(), 5u);
    EXPECT_EQ(Client().items[0]->Question, u"发货时间");
    EXPECT_EQ(Client().items[4]->AnswerOrName, u"请参考详情页的尺码表。");
    // Accepted replies carry positive ids.
    EXPECT_GT(Client().items[0]->Id, 0);
    EXPECT_EQ(Done().size(), 1u);
    EXPECT_FALSE(Client().IsRunning());
    // The signature id stays 1 for the whole run; the stale-worker test below sees 2 after a
    // reset.
    EXPECT_EQ(Client().GetSign().id, 1);

    // The turn's sequence numbers reach the service.
    const auto faqCalls = FieldsOf("/client/ai/faq");
    ASSERT_EQ(faqCalls.size(), 2u);
    // The second faq call carries sequence 2 and the run's signature id 1.
    EXPECT_EQ(faqCalls[1].at("seq"), "2");
    EXPECT_EQ(faqCalls[1].at("id"), "1");
    // The model's reply goes to the service as it came.
    EXPECT_EQ(FieldsOf("/client/ai/json")[0].at("json"), json({{"id", "as-1"}, {"result", script[0]}}).dump());
}

TEST_F(AiGeneratorTest, ModelEndpointGetsItsSignatureButNoSessionHeadersAndUnescapedChinese) {
    Generate(u"退货运费谁出？");

    const auto modelRequests = ModelServer().Requests(standin::StandinAiModel::kPath);
    ASSERT_FALSE(modelRequests.empty());
    for (const standin::RecordedRequest& request : modelRequests) {
        // Every model request carries the signature the service handed out as its Authorization
        // header, together with the matching date header and a JSON content type.
        EXPECT_EQ(request.Header("Authorization"), "bce-auth-v1/standin-ak/2026-01-01T00:00:00Z/1800/host/sig-1");
        EXPECT_EQ(request.Header("x-bce-date"), "2026-01-01T00:00:00Z");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        // The session headers meant for the service must not reach the model origin.
        for (const char* session : {"token", "userId", "companyId"}) {
            EXPECT_FALSE(request.HasHeader(session)) << session;
        }
    }
    // The service itself still gets the session.
    EXPECT_EQ(Server().Requests("/client/ai/json")[0].Header("token"), standin::kSampleToken);
    EXPECT_NE(modelRequests[0].body.find("退货运费谁出？"), std::string::npos);
    EXPECT_EQ(modelRequests[0].body.find("\\u"), std::string::npos);
}

// One scripted conversation and the counts it must produce: model requests, faq calls and progress
// messages.
struct FaqsCase {
    const char* name;
    std::vector<std::string> script;
    size_t modelRequests;
    size_t faqCalls;
    size_t progress;
};

class AiGeneratorFaqsTest : public AiGeneratorTest, public ::testing::WithParamInterface<FaqsCase> {};

TEST_P(AiGeneratorFaqsTest, ExtractionTextDecidesWhetherTheConversationGoesOn) {
    Model().model->SetScript(GetParam().script);
    Generate(u"资料");
    EXPECT_EQ(ModelServer().CountRequests(standin::StandinAiModel::kPath), GetParam().modelRequests);
    EXPECT_EQ(Server().CountRequests("/client/ai/faq"), GetParam().faqCalls);
    EXPECT_EQ(Progress().size(), GetParam().progress);
    EXPECT_EQ(Done().size(), 1u);
}

// The name generator uses each case's name field, so a failing case is reported by name.
INSTANTIATE_TEST_SUITE_P(Cases, AiGeneratorFaqsTest,
                         ::testing::Values(
                             // "[]" at once: one model request, nothing asked for, no progress.
                             FaqsCase{"EmptyListAtOnce", {"[]"}, 1, 0, 0},
                             // 9 bytes end it; 10 bytes go on (an empty reply list still counts as progress), and the
                             // next turn's "[]" ends it.
                             FaqsCase{"NineBytesEnd", {"123456789"}, 1, 0, 0},
                             FaqsCase{"TenBytesGoOn", {"1234567890"}, 2, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two unusable model URLs, empty and plain http; in both the run ends with one done message and
// sends no request to the model or the service's json endpoint.
TEST_F(AiGeneratorTest, SignWithoutModelOrWithoutHttpsRunsNoTurn) {
    for (const std::string& url :
         {std::string(), "http://127.0.0.1:" + std::to_string(ModelServer().Port()) + standin::StandinAiModel::kPath}) {
        SCOPED_TRACE(url);
        m_window->Clear();
        Service().SetAiModelUrl(url);
        Generate(u"资料");
        EXPECT_EQ(ModelServer().CountRequests(standin::StandinAiModel::kPath), 0u);
        EXPECT_EQ(Server().CountRequests("/client/ai/json"), 0u);
        EXPECT_EQ(Done().size(), 1u);
        EXPECT_TRUE(Progress().empty());
    }
}

TEST_F(AiGeneratorTest, StopDuringTheModelRequestSendsNothingFurther) {
    ModelGate& gate = Gate();
    Client().content = u"资料";
    Client().StartThread();
    // The gate holds the worker inside its first model request.
    ASSERT_TRUE(RunUntil([&] { return gate.Entered() == 1; }));
    // StopThread clears the running state at once, and done is posted while the worker is still
    // blocked.
    Client().StopThread();
    EXPECT_FALSE(Client().IsRunning());
    ASSERT_TRUE(RunUntil([&] { return !Done().empty(); }));
    // The worker is released only after done; the model reply it then gets must not be forwarded
    // to the service.
    gate.Open();
    Client().JoinWorkers();
    EXPECT_EQ(Server().CountRequests("/client/ai/json"), 0u);
    EXPECT_TRUE(Progress().empty());
}

TEST_F(AiGeneratorTest, StaleWorkerLeavesTheNewerGenerationAndItsCopiesAlone) {
    ModelGate& gate = Gate();
    Client().content = u"第一份资料";
    const uint32_t first = Client().StartThread();
    ASSERT_TRUE(RunUntil([&] { return gate.Entered() == 1; }));
    // A new wizard resets the signature and the content while the first worker is in its request.
    Client().ResetSign();
    Client().content = u"第二份资料";
    const uint32_t second = Client().StartThread();
    // Each StartThread hands out a new serial.
    EXPECT_NE(first, second);
    gate.Open();
    // Both generations post done: the stale one after its held request returns, the new one after
    // its three turns.
    ASSERT_TRUE(RunUntil([&] { return Done().size() == 2; }));

    // The first worker ended without touching the service again; its end carries its own serial.
    const auto modelRequests = ModelServer().Requests(standin::StandinAiModel::kPath);
    ASSERT_EQ(modelRequests.size(), 4u); // one of the first, three of the second
    EXPECT_NE(modelRequests[0].body.find("第一份资料"), std::string::npos);
    EXPECT_EQ(Server().CountRequests("/client/ai/json"), 3u);
    // No progress message comes from the first worker.
    for (const Delivered& turn : Progress()) {
        EXPECT_EQ(static_cast<uint32_t>(turn.lParam), second);
    }
    // Replies of the stopped generation are not taken into the list.
    AiChatTurn stale;
    stale.nodes.push_back(std::make_unique<KnowledgeNode>(KnowledgeNode::kReply));
    // AcceptTurn checks the serial, so a turn tagged with the first serial is refused and items
    // stays empty.
    EXPECT_FALSE(Client().AcceptTurn(first, stale));
    EXPECT_TRUE(Client().items.empty());
    // The second generation kept its own signature to the end.
    for (size_t i = 1; i < modelRequests.size(); ++i) {
        EXPECT_NE(modelRequests[i].body.find("第二份资料"), std::string::npos);
        // The second generation's signature ends in 2, and every one of its requests keeps it.
        EXPECT_EQ(modelRequests[i].Header("Authorization").back(), '2');
    }
}

TEST_F(AiGeneratorTest, ModelRefusalDoesNotEndTheAgentsSession) {
    ModelServer().SetFault(standin::StandinAiModel::kPath, standin::Fault::Status(401));
    Generate(u"资料");
    // A 401 from the model origin does not log the agent out.
    EXPECT_TRUE(GlobalData::GetInstance().loggedIn.load());
    // The service decides on what came back: it cannot read it, and the conversation ends.
    EXPECT_EQ(Server().CountRequests("/client/ai/json"), 1u);
    EXPECT_TRUE(Progress().empty());
}

TEST_F(AiGeneratorTest, LoggedModelReplyIsCutAndMasked) {
    const std::string longText(6000, 'x');
    // The interceptor answers model requests itself and returns true, so its response is sent;
    // other paths return false and fall through.
    ModelServer().SetInterceptor([&](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path != standin::StandinAiModel::kPath) {
            return false;
        }
        // The reply carries an access token and more than 6000 characters, so the logged line must
        // be both masked and cut.
        response.set_content(json{{"result", "[]"}, {"access_token", "sk-model-secret"}, {"note", longText}}.dump(),
                             "application/json");
        return true;
    });
    Generate(u"资料");
    const std::string log = Log();
    const size_t line = log.find("ai model reply: ");
    ASSERT_NE(line, std::string::npos);
    // Takes just the reply's log line, up to its newline.
    const std::string logged = log.substr(line, log.find('\n', line) - line);
    EXPECT_EQ(logged.find("sk-model-secret"), std::string::npos);
    // Cut below 3000 even though the body is over 6000 bytes.
    EXPECT_LT(logged.size(), 3000u);
    // Nor does the signature of the request, whose line is there.
    EXPECT_NE(log.find(std::string("http post ") + Model().model->Url()), std::string::npos);
    // The access key at the start of the signature appears nowhere in the log.
    EXPECT_EQ(log.find("standin-ak"), std::string::npos);
}

TEST_F(AiGeneratorTest, SourceTextIsFetchedIntoAFreshFileWithItsNameEncoded) {
    const fs::path uploads = Service().DataFolder() / "uploads" / "ai";
    fs::create_directories(uploads);
    // A space and an ampersand in the name have to be encoded in the download URL for the file to
    // be found.
    std::ofstream(uploads / "售后 说明&v2.txt", std::ios::binary) << "第一行\n第二行";
    const std::u16string workFile = FromFsPath(m_home / "ai.txt");

    const auto text = AiChatClient::FetchSourceText("ai/售后 说明&v2.txt", workFile);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, u"第一行\n第二行");

    // A failed download leaves no text of an earlier source behind.
    const auto missing = AiChatClient::FetchSourceText("ai/none.txt", workFile);
    EXPECT_FALSE(missing.has_value());
    // The work file from the first fetch is removed when the second fails.
    EXPECT_FALSE(fs::exists(ToFsPath(workFile)));
}

TEST_F(AiGeneratorTest, MaxLengthComesFromTheService) {
    Service().SetAiMaxLength(1000);
    EXPECT_EQ(AiChatClient::FetchMaxLength(), 1000);
    Server().SetFault("/client/ai/token", standin::Fault::Status(500));
    // A failed token request yields 0 rather than the value from the earlier call.
    EXPECT_EQ(AiChatClient::FetchMaxLength(), 0);
}

// CutUtf16 counts UTF-16 units: the emoji takes units 3 and 4, so a cut at 3 drops it whole
// instead of keeping one half of the pair.
TEST(AiCutUtf16, NeverSplitsASurrogatePair) {
    const std::u16string text = u"ab\U0001F600cd";
    EXPECT_EQ(CutUtf16(text, 2), u"ab");
    EXPECT_EQ(CutUtf16(text, 3), u"ab");
    EXPECT_EQ(CutUtf16(text, 4), u"ab\U0001F600");
    // A limit past the length returns the text unchanged.
    EXPECT_EQ(CutUtf16(text, 10), text);
}

} // namespace
