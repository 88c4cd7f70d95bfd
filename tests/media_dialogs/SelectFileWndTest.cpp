// The document picker: every category listed with the documents of the mode, cloud documents told
// apart by their mark, ticks kept on documents a search hides, and cancel asking only when
// something is ticked.

#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "media/dialogs/SelectFileWnd.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/data/CacheTestSupport.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using namespace cachetest;

// Builds a two-root document tree in the GlobalData singleton, opens CSelectFileWnd over it for a
// mode, and reads its tree view back as indented text or finds one node by its shown text. The
// window gets a shared vector from the fixture and writes the chosen paths into it, so the result
// can be read after the window is gone. SetUp must fill the global configuration before any Open.
// TearDown destroys any live window before clearing that tree and the skin archive, because the
// next test reuses both.
class SelectFileWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        DocumentConf& documents = GlobalData::GetInstance().documentConf;
        MakeDocumentRoots(documents);
        // Roots[0] holds the cloud category and Roots[1] the local ones; every expected tree lists
        // them in that order.
        documents.Roots[0]->Name = u"云文档";
        documents.Roots[1]->Name = u"本地文档";
        DocumentCate& manuals = AddDocumentCategory(*documents.Roots[0], 40, u"产品手册");
        // Both roots get a document titled 说明 with a .pdf path, but only the cloud one shows the
        // 【云】 mark in its text, which is what lets Node tell the two apart.
        DocumentInfo& cloud = AddDocument(manuals, u"/data/faqdata/cloudfile/a/说明.pdf", u"说明");
        cloud.IsCloud = true;
        AddDocument(manuals, u"/data/faqdata/cloudfile/a/开箱.mp4", u"开箱").IsCloud = true;
        DocumentCate& contracts = AddDocumentCategory(*documents.Roots[1], 1, u"合同");
        AddDocument(contracts, u"/home/agent/说明.pdf", u"说明");
        // 音频 is nested inside 合同, so its document sits at level three and shows with three leading
        // spaces.
        DocumentCate& media = AddDocumentCategory(contracts, 2, u"音频");
        AddDocument(media, u"/home/agent/铃声.mp3", u"铃声");
    }
    void TearDown() override {
        // The window object goes with its window; only the handle tells whether it still lives.
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        m_ui.PumpUntilIdle();
        // The tree lives in a process-wide singleton, so it is cleared here and the next SetUp
        // starts from no categories.
        DocumentConf::ClearTree(GlobalData::GetInstance().documentConf.Roots);
        CPaintManagerUI::ClearResourceZip();
    }
    CSelectFileWnd* Open(int mode) {
        // Each Open makes a new vector, so an earlier window's result is never mixed into this
        // one.
        m_result = std::make_shared<std::vector<std::u16string>>();
        m_window = WindowImplBase::New<CSelectFileWnd>(nullptr, mode, m_result);
        m_hwnd = m_window->Create(nullptr, u"文档", UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        m_ui.PumpUntilIdle();
        return m_window;
    }
    // The tree as text: documents indented under their category, "-" for a hidden node.
    std::vector<std::u16string> Nodes() {
        std::vector<std::u16string> out;
        CTreeViewUI* tree = m_window->GetTree();
        for (int i = 0; i < tree->GetCount(); ++i) {
            auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i));
            std::u16string text(static_cast<size_t>(node->GetTreeLevel()), u' ');
            out.push_back(text + (node->IsVisible() ? u"" : u"-") + node->GetItemText());
        }
        return out;
    }
    // Returns the first node whose whole shown text matches, or null; the text includes the cloud
    // mark, so u"说明.pdf" finds only the local document.
    CTreeNodeUI* Node(std::u16string_view text) {
        CTreeViewUI* tree = m_window->GetTree();
        for (int i = 0; i < tree->GetCount(); ++i) {
            auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i));
            if (node->GetItemText() == text) {
                return node;
            }
        }
        return nullptr;
    }
    void Search(std::u16string_view text) {
        auto* edit = m_window->GetPaintManager().FindControl<CEditUI>(u"search_document_edit");
        edit->SetText(text);
        // The window filters the tree when it gets this text-changed notification, so Search sends
        // it after setting the text.
        m_window->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
    }

    UiTestHarness m_ui;
    CSelectFileWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
    std::shared_ptr<std::vector<std::u16string>> m_result;
};

TEST_F(SelectFileWndTest, TheModeKeepsEveryCategoryButOnlyItsDocuments) {
    Open(0);
    EXPECT_THAT(Nodes(), ElementsAre(u"云文档", u" 产品手册", u"  【云】说明.pdf", u"  【云】开箱.mp4", u"本地文档", u" 合同",
                                     u"  说明.pdf", u"  音频", u"   铃声.mp3"));
    // Each mode needs its own window; the old one is destroyed so that Open can replace m_window
    // and m_hwnd.
    DestroyWindow(m_hwnd);
    Open(1);
    // Mode 1 keeps only the .mp4 and mode 2 only the .mp3, yet every category stays, even 音频 with
    // nothing under it in mode 1.
    EXPECT_THAT(Nodes(), ElementsAre(u"云文档", u" 产品手册", u"  【云】开箱.mp4", u"本地文档", u" 合同", u"  音频"));
    DestroyWindow(m_hwnd);
    Open(2);
    EXPECT_THAT(Nodes(), ElementsAre(u"云文档", u" 产品手册", u"本地文档", u" 合同", u"  音频", u"   铃声.mp3"));
}

TEST_F(SelectFileWndTest, ASearchHidesDocumentsButKeepsTheirTicks) {
    Open(0);
    // One tick goes through the item-click notification and the other through SetCheck; the result
    // must hold both.
    m_window->GetPaintManager().SendNotify(Node(u"【云】说明.pdf"), DUI_MSGTYPE_ITEMCLICK);
    Node(u"说明.pdf")->SetCheck(true);
    // Filtering on the mark hides the two local documents but leaves every category visible.
    Search(u"【云】");
    EXPECT_THAT(Nodes(), ElementsAre(u"云文档", u" 产品手册", u"  【云】说明.pdf", u"  【云】开箱.mp4", u"本地文档", u" 合同",
                                     u"  -说明.pdf", u"  音频", u"   -铃声.mp3"));
    Search(u"开箱");
    // By now only 开箱 is shown, yet the result holds both ticked 说明 paths, cloud first, and not 开箱,
    // which was never ticked.
    m_window->OnOk();
    m_ui.PumpUntilIdle();
    EXPECT_THAT(*m_result, ElementsAre(u"/data/faqdata/cloudfile/a/说明.pdf", u"/home/agent/说明.pdf"));
}

TEST_F(SelectFileWndTest, CancelAsksOnlyWhenSomethingIsTicked) {
    Open(0);
    Node(u"铃声.mp3")->SetCheck(true);
    // The queued IDNO answers the confirmation, so the window must stay open.
    m_ui.MessageBoxes().Answer(IDNO);
    m_window->OnCancel();
    m_ui.PumpUntilIdle();
    ASSERT_EQ(m_ui.MessageBoxes().Requests().size(), 1u);
    EXPECT_EQ(m_ui.MessageBoxes().Requests()[0].text, u"确实要取消添加文档吗？");
    EXPECT_TRUE(IsWindow(m_hwnd));
    Node(u"铃声.mp3")->SetCheck(false);
    // With nothing ticked, the second cancel closes the window without asking: the box count stays
    // at one.
    m_window->OnCancel();
    m_ui.PumpUntilIdle();
    EXPECT_EQ(m_ui.MessageBoxes().Requests().size(), 1u);
    EXPECT_FALSE(IsWindow(m_hwnd));
    m_window = nullptr;
    // A cancel returns nothing, even though a document was ticked earlier.
    EXPECT_TRUE(m_result->empty());
}

} // namespace
