#pragma once

#include "editors/EditorSupport.h"
#include "editors/FaqAnswerText.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "service/ImageUploadSteps.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CButtonUI;
class CComboUI;
class CEditUI;
class CEmojiWnd;
class CLabelUI;
class CRichEditUI;
class KnowledgeNode;

// What the opener gives the reply editor.
struct AddFaqItemFields {
    bool addMode = false;
    int categoryId = -1;
    int scope = 2; // 1 public, 2 private, 3 group
    int groupId = 0;
    int after = 0; // add: the reply to place the new one behind (0: none)
    HWND owner = nullptr;
    // Modify: the reply as stored.
    int replyId = 0;
    std::u16string questionAtOpen;
    std::u16string answerAtOpen;
    std::u16string imageListAtOpen; // stored paths joined by "|||"
    std::u16string colorAtOpen;
    // The attachments' ids as sent in "localId", joined by ","; and whether one of them is a
    // file of this computer rather than a cloud document.
    std::u16string fileListAtOpen;
    size_t attachmentCount = 0;
    bool hasLocalAttachment = false;
};

// The fields of a change of the reply (SetFaqInfo).
AddFaqItemFields FieldsOfReply(const KnowledgeNode& reply);

// The dialog in which the agent writes a new reply into a category or changes one: category,
// question, answer with inline pictures and emoji, question colour. Saving brings the pictures
// that are still files on this computer to the service first, one after another, then queues one
// add or update; the result goes on to the opener.
class CAddFaqItemWnd : public CustomWindowImplBase {
public:
    explicit CAddFaqItemWnd(AddFaqItemFields fields, EditorServices services = GetEditorServices());
    ~CAddFaqItemWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddFaqItemWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddFaqItemWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void Save(bool keepOpen);
    // The answer box as stored text with its image keys.
    EncodedAnswer GetAnswerText() const;
    // Fills the answer box from a stored answer and the image keys.
    void FixEmojiText(std::u16string_view answer, const std::vector<std::u16string>& keys);
    // One object at the caret of the answer box.
    bool InsertImageObject(const std::u16string& file, int id, int kind);
    // The clipboard's file list or picture into the answer box; false when it holds neither.
    bool PasteIntoAnswer();
    // Pictures pasted as files: each gets a thumbnail as its key, up to 9 pictures in the answer.
    void InsertPastedImages(const std::vector<std::u16string>& paths);
    void OnEmojiButton();

    void SetStatus(std::u16string_view text, bool error);
    std::u16string GetSelectedColor() const;
    const std::map<std::u16string, std::u16string>& ImageMap() const { return m_imageMap; }
    const std::vector<std::u16string>& TempFiles() const { return m_tempFiles; }
    CEmojiWnd* GetEmojiWnd() const { return m_emojiWnd; }
    CRichEditUI* GetAnswerBox() const { return m_answer; }
    const ImageUploadSteps& Steps() const { return *m_steps; }

private:
    void SetTitle();
    void FillCategoryCombo();
    void AddComboEntry(std::u16string_view text, int id);
    void SelectInitialColor();
    void MarkColor(CButtonUI* chosen);
    void SetBusy(bool busy);
    void UploadNextImage();
    void OnImagePassed(const std::u16string& storedPath);
    void OnImageFailed(const std::u16string& error);
    void SubmitFaq();
    void OnSaved(UINT message, LPARAM lParam);
    void ResetForNext();
    std::u16string SaveClipboardBitmap();
    void InsertMark(std::u16string_view mark);
    const char* LogPrefix() const;

    AddFaqItemFields m_fields;
    EditorServices m_services;
    std::unique_ptr<ImageUploadSteps> m_steps;
    bool m_keepOpen = false;
    // Image key (a thumbnail) -> the image's file on this computer or its stored path.
    std::map<std::u16string, std::u16string> m_imageMap;
    std::vector<std::u16string> m_imageKeys;
    std::u16string m_uploadKey;
    int m_localImageCount = 0;
    int m_imageCountAtOpen = 0;
    std::vector<std::u16string> m_tempFiles;
    // The values of the save in progress.
    int m_savedCategory = -1;
    std::u16string m_savedQuestion;
    std::u16string m_savedAnswer;
    std::u16string m_savedImageList;
    std::u16string m_savedColor;
    std::u16string m_savedFileList;

    CEmojiWnd* m_emojiWnd = nullptr;
    std::vector<CButtonUI*> m_colorButtons;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_answerBaseHeight = 0;
    CLabelUI* m_status = nullptr;
    CComboUI* m_combo = nullptr;
    CEditUI* m_question = nullptr;
    CRichEditUI* m_answer = nullptr;
    CButtonUI* m_saveBtn = nullptr;
};

// The opener's check: without the picture support of the start the editor cannot show the
// answer's pictures, so it does not open (a box says so). True when it is missing.
bool WarnIfImageEditorMissing(const EditorServices& services = GetEditorServices());

// Opens the editor modally for a new reply in the request's category, or for the reply the
// request names; its modal code (-1 when nothing opened).
int OpenAddFaqItemWnd(const AddFaqItemFields& fields, std::u16string_view title);
