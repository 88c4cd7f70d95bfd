// The reply editor's pictures from files and from the emoticon library, and its attachments: the
// rows of "file_list", their sources and the attachments of a reply read back from its media list.

#include "editors/AddFaqItemWnd.h"

#include "data/ConfigManager.h"
#include "data/DocumentConf.h"
#include "data/KnowledgeNode.h"
#include "editors/EditorMessages.h"
#include "editors/LocalFileListItemFaqUI.h"
#include "foundation/FileDialogs.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/ModelRecords.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "media/ImageUtils.h"
#include "media/dialogs/SelectEmoticonWnd.h"
#include "media/dialogs/SelectFileWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace {

constexpr std::u16string_view kDefaultStatus = kReplyDefaultStatus;
constexpr std::u16string_view kTooManyImages = kReplyTooManyImages;
constexpr std::u16string_view kTooManyFiles = u"提示：每条话术最多支持9个文档，自动忽略多余文档";
constexpr std::u16string_view kCloudFilePrefix = u"faqdata\\cloudfile\\";
constexpr std::u16string_view kImageSizeText = u"图片添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 20 MB 之间";
constexpr size_t kMaxAttachments = 9;
constexpr int64_t kMinImageSize = 5;
// 20 × 1024 × 1024 bytes; a local picture whose size is below kMinImageSize or above this is
// refused before any thumbnail is made.
constexpr int64_t kMaxImageSize = 20'971'520;
constexpr int kFileRowPitch = 36;
// SetFileListHeight sizes the list for at most this many rows of kFileRowPitch, so further
// attachments scroll inside the list.
constexpr int kFileRowsShown = 3;

// The box has no owner window and is system-modal, so it appears even when the caller's window has
// already gone.
void ShowBox(std::u16string_view text, UINT icon) {
    ShowMessageBox(nullptr, text, kProductCaption, icon | MB_SYSTEMMODAL);
}

// The open dialog's filter: description and pattern pairs, each ended by a NUL, one more at the end.
std::u16string Filter(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> entries) {
    // Each pair adds its name and pattern, each followed by a NUL, and a last NUL ends the list,
    // as the Windows open dialog expects. For example, {{"A", "*.a"}} gives "A\0*.a\0\0".
    std::u16string filter;
    for (const auto& [name, pattern] : entries) {
        filter += name;
        filter += u'\0';
        filter += pattern;
        filter += u'\0';
    }
    filter += u'\0';
    return filter;
}

// Turns a CompressThumbnailImage result into the text of the error box. Any code not listed gets
// the general retry text.
std::u16string ThumbnailFailureText(int result) {
    switch (result) {
    case kThumbnailNotImage:
        return u"图片添加失败（图片格式不支持）\n\n建议使用 png 或 jpg 图片";
    case kThumbnailEmptyFile:
        return std::u16string(kImageSizeText);
    case kThumbnailRefused:
        return u"图片添加失败（图片分辨率过大）\n\n- 图片大小限制在 20 MB以内\n- 图片高或者宽不能超过 16380 像素";
    case kThumbnailNotWritten:
        return u"图片添加失败（无法生成缩略图）\n\n请稍候再试";
    case kThumbnailWrittenEmpty:
        return u"图片添加失败（缩略图为空）\n\n请稍候再试";
    default:
        return u"图片添加失败，请稍候再试";
    }
}

// A modal run inside the editor's handler may have seen the editor closed (a session end closes
// every window); its object then goes with the next turn of the loop and must not be used.
bool StillOpen(HWND editor) {
    // Only the handle is checked, never the object. Callers therefore copy m_hWnd before the modal
    // run and test that copy afterwards, touching members only when it is still a window.
    return ::IsWindow(editor);
}

struct FileKind {
    std::u16string_view title;
    std::u16string_view filterName;
    std::u16string_view pattern;
};

// The entries are indexed by kind: 0 is any file, 1 is video and 2 is audio. ChooseFiles uses
// entry 0 for any other kind.
constexpr FileKind kFileKinds[] = {
    {u"请选择文件（按住Ctrl多选）", u"电脑文件 (*.*)", u"*.*"},
    {u"请选择视频（按住Ctrl多选）", u"视频文件",
     u"*.mp4;*.webm;*.mkv;*.avi;*.rm;*.rmvb;*.wmv;*.flv;*.3gp;*.mov;*.m4v;*.asf;*.asx;*.swf;*.mpg;*.mpeg;*.vob;"},
    {u"请选择音频（按住Ctrl多选）", u"音频文件",
     u"*.mp3;*.wav;*.ogg;*.ac3;*.amr;*.aif;*.aiff;*.ape;*.cda;*.flac;*.mda;*.mid;*.midi;*.wma;"},
};

} // namespace

// Only entries of server type kLocal are read. Each one's id is appended to fileListAtOpen,
// comma-joined, even when no attachment comes of it. A cloud id is looked up in the cloud
// documents, and any other id by local path. An id the cache does not know becomes a bare entry.
void ReadAttachmentsAtOpen(std::string_view mediaJson, AddFaqItemFields& fields) {
    fields.fileListAtOpen.clear();
    fields.attachmentsAtOpen.clear();
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    for (const DocumentInfo& media : ParseMediaJson(mediaJson)) {
        if (media.ServerType != DocumentInfo::kLocal) {
            continue;
        }
        const std::u16string& id = media.MediaId;
        if (!fields.fileListAtOpen.empty()) {
            fields.fileListAtOpen += u",";
        }
        fields.fileListAtOpen += id;
        if (id.starts_with(kCloudFilePrefix)) {
            // A cloud document deleted since is not attached again.
            if (const DocumentInfo* cloud = documents.FindCloudDocumentInText(id)) {
                fields.attachmentsAtOpen.push_back(*cloud);
            }
            continue;
        }
        if (const DocumentInfo* stored = documents.FindDocumentByLocalPath(id)) {
            // The cached record is copied so the cache stays unchanged, and its shown name is
            // taken from the absolute path.
            DocumentInfo copy = *stored;
            copy.FileName = GetFileName(copy.AbsolutePath);
            fields.attachmentsAtOpen.push_back(std::move(copy));
        } else {
            DocumentInfo file = DocumentInfo::FromPath(id, u"");
            // ServerType -1 marks a file the document cache does not know; AddAttachment uses the
            // same marker.
            file.ServerType = -1;
            fields.attachmentsAtOpen.push_back(std::move(file));
        }
    }
}

// Returns false only when a local file is refused, after its error box. A failed insertion into
// the answer box still returns true, and the picture is then simply left out of the key list and
// map.
bool CAddFaqItemWnd::InsertOneImage(const std::u16string& path) {
    if (IsLocalPath(path)) {
        const int64_t size = GetFileSize64(path);
        if (size < kMinImageSize || size > kMaxImageSize) {
            // A negative size is shown as 0 in the message.
            ShowBox(FormatFileTooLarge(kImageSizeText, std::max<int64_t>(size, 0)), MB_ICONERROR);
            return false;
        }
        std::u16string thumbnail;
        const int result = CompressThumbnailImage(path, thumbnail);
        // Results 0 and 1 pass, but only if a thumbnail path came back; anything above 1 is a
        // failure.
        if (result > 1 || thumbnail.empty()) {
            ShowBox(ThumbnailFailureText(result), MB_ICONERROR);
            return false;
        }
        // The thumbnail is listed as a temporary file before insertion, so it is listed even when
        // the insertion fails.
        m_tempFiles.push_back(thumbnail);
        if (InsertImageObject(thumbnail, -1, kAnswerObjectImage)) {
            // The thumbnail is the key shown in the answer box, and the map leads from it back to
            // the original file on this computer.
            m_imageMap[thumbnail] = path;
            m_imageKeys.push_back(thumbnail);
        }
        return true;
    }
    // A picture the service already stores (the emoticon library): shown from its cached copy and
    // sent as its stored path, never uploaded again.
    const std::u16string cached = GetLocalImagePath(path);
    CreateImageThumbnail(cached);
    const std::u16string key = LocalThumbnailPathOf(path);
    if (InsertImageObject(key, -1, kAnswerObjectImage)) {
        m_imageMap[key] = path;
        m_imageKeys.push_back(key);
    }
    return true;
}

void CAddFaqItemWnd::AddLocalImages(const std::vector<std::u16string>& paths) {
    // The keys are re-read from the answer box, so pictures the agent has deleted free their room
    // again.
    m_imageKeys = GetAnswerText().keys;
    const size_t present = m_imageKeys.size();
    if (present >= kMaxAnswerImages) {
        return;
    }
    const size_t room = kMaxAnswerImages - present;
    // Example: with 7 pictures present, room is 2, so of 4 chosen paths only the first 2 are
    // tried, and because 7 + 4 > 9 the notice follows.
    for (size_t i = 0; i < paths.size() && i < room; ++i) {
        if (!IsImageExt(GetFileExt(paths[i]))) {
            continue;
        }
        if (!InsertOneImage(paths[i])) {
            // Processing stops at the first refused picture, so the remaining paths are not tried
            // and the too-many notice is not shown.
            return;
        }
    }
    if (present + paths.size() > kMaxAnswerImages) {
        ShowBox(kTooManyImages, MB_ICONINFORMATION);
    }
}

void CAddFaqItemWnd::ChooseImages() {
    // Built once on first use and shared by every editor.
    static const std::u16string filter = Filter({{u"图片文件", u"*.png;*.jpg;*.jpeg;*.jfif;*.bmp;*.gif"},
                                                 {u"PNG (*.png)", u"*.png"},
                                                 {u"JPEG (*.jpg;*.jpeg;*.jfif)", u"*.jpg;*.jpeg;*.jfif"},
                                                 {u"位图 (*.bmp)", u"*.bmp"},
                                                 {u"动图 (*.gif)", u"*.gif"}});
    // The handle is copied before the modal dialog so that StillOpen can test it without touching
    // this object.
    const HWND self = m_hWnd;
    const std::vector<std::u16string> paths = ShowOpenFilesDialog(self, filter, u"请选择图片（按住Ctrl多选）");
    if (!paths.empty() && StillOpen(self)) {
        AddLocalImages(paths);
    }
}

void CAddFaqItemWnd::OpenEmoticonPicker() {
    const HWND self = m_hWnd;
    const std::vector<int> ids = PickEmoticons(self);
    if (!StillOpen(self)) {
        return;
    }
    // The cache may have lost an emoticon while the picker was open.
    const EmoticonConf& cache = GlobalData::GetInstance().GetEmoticonConf();
    std::vector<std::u16string> paths;
    for (const int id : ids) {
        if (const Emoticon* emoticon = cache.FindEmoticon(id)) {
            paths.push_back(emoticon->Path);
        }
    }
    if (!paths.empty()) {
        AddLocalImages(paths);
    }
}

void CAddFaqItemWnd::ChooseFiles(int kind) {
    // Any kind other than 1 or 2 falls back to the any-file entry.
    const FileKind& chosen = kFileKinds[kind == 1 || kind == 2 ? kind : 0];
    const HWND self = m_hWnd;
    const std::vector<std::u16string> paths =
        ShowOpenFilesDialog(self, Filter({{chosen.filterName, chosen.pattern}}), chosen.title);
    if (paths.empty() || !StillOpen(self)) {
        return;
    }
    // When the setting is on and the service is given, the chosen files are also handed to the
    // local file library under their base names. They are attached either way.
    if (ConfigManager::GetInstance().GetSystemSetting().addaslocalfile && m_services.addLocalFiles) {
        std::vector<DocumentInfo> documents;
        for (const std::u16string& path : paths) {
            documents.push_back(DocumentInfo::FromPath(path, GetFileBaseName(path)));
        }
        m_services.addLocalFiles(documents);
    }
    AddFiles(paths);
}

void CAddFaqItemWnd::OpenDocumentPicker(int kind) {
    const HWND self = m_hWnd;
    const std::vector<std::u16string> paths = PickDocuments(self, kind);
    if (!StillOpen(self)) {
        return;
    }
    // Only documents the cache knows are attached.
    std::vector<std::u16string> stored;
    for (const std::u16string& path : paths) {
        if (GlobalData::GetInstance().documentConf.FindDocumentByLocalPath(path)) {
            stored.push_back(path);
        }
    }
    AddFiles(stored);
}

// Example: with 7 attachments present and 4 paths, only the first 2 paths are tried. A duplicate
// or unknown one still uses up its turn, and because 7 + 4 > 9 the notice appears afterwards. When
// 9 or more are already present, the notice shows and nothing is added.
void CAddFaqItemWnd::AddFiles(const std::vector<std::u16string>& paths) {
    if (paths.empty()) {
        return;
    }
    const size_t present = m_attachments.size();
    if (present >= kMaxAttachments) {
        ShowBox(kTooManyFiles, MB_ICONINFORMATION);
        return;
    }
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    for (size_t i = 0; i < paths.size() && i < kMaxAttachments - present; ++i) {
        const DocumentInfo* stored = documents.FindDocumentByLocalPath(paths[i]);
        // A path the cache knows brings its server type along; any other path is added as a bare
        // local file with -1.
        AddAttachment(paths[i], stored ? stored->ServerType : -1);
    }
    SetStatus(kDefaultStatus, false);
    // The answer box and list are resized only when the count actually changed.
    if (m_attachments.size() != present) {
        SetFileListHeight();
    }
    if (present + paths.size() > kMaxAttachments) {
        ShowBox(kTooManyFiles, MB_ICONINFORMATION);
    }
}

// Paths already attached, compared by absolute path, and empty paths are ignored. A kind other
// than -1 needs a cache entry, or nothing is added.
void CAddFaqItemWnd::AddAttachment(const std::u16string& path, int kind) {
    if (path.empty() || std::any_of(m_attachments.begin(), m_attachments.end(),
                                    [&](const DocumentInfo& known) { return known.AbsolutePath == path; })) {
        return;
    }
    DocumentInfo attachment;
    if (kind == -1) {
        attachment = DocumentInfo::FromPath(path, u"");
        attachment.ServerType = -1;
    } else {
        const DocumentInfo* stored = GlobalData::GetInstance().documentConf.FindDocumentByLocalPath(path);
        if (!stored) {
            return;
        }
        attachment = *stored;
        if (kind == DocumentInfo::kCloud) {
            // A cloud document gets the cloudfile prefix, which is the prefix
            // ReadAttachmentsAtOpen tests for on reopening.
            attachment.FilePath = std::u16string(kCloudFilePrefix) + MakeCacheFileName(attachment.ServerPath);
        }
    }
    m_attachments.push_back(std::move(attachment));
    AddFileRow(m_attachments.back());
}

void CAddFaqItemWnd::AddFileRow(const DocumentInfo& attachment) {
    if (!m_fileList) {
        return;
    }
    auto row = std::make_unique<CLocalFileListItemFaqUI>();
    // Each row gets the next tag in turn, so tags do not repeat within this editor.
    row->CreateItem(attachment, m_nextRowTag++);
    // The button pointer is taken before the row is moved into the list, because the unique_ptr is
    // empty after the move.
    CButtonUI* remove = row->removeButton;
    m_fileList->Add(std::move(row));
    remove->OnNotify += [this, remove](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            ::PostMessage(m_hWnd, WM_FAQ_FILE_DEL, static_cast<WPARAM>(remove->GetTag()), 0);
        }
        return true;
    };
}

void CAddFaqItemWnd::RemoveAttachment(UINT_PTR rowTag) {
    if (!m_fileList) {
        return;
    }
    // Only the first row with the tag is removed, together with every attachment of that row's
    // path. The height is recalculated only if an attachment actually went.
    const size_t before = m_attachments.size();
    for (int i = 0; i < m_fileList->GetCount(); ++i) {
        auto* row = dynamic_cast<CLocalFileListItemFaqUI*>(m_fileList->GetItemAt(i));
        if (!row || row->GetTag() != rowTag) {
            continue;
        }
        const std::u16string path = row->AbsolutePath();
        m_fileList->RemoveAt(i);
        std::erase_if(m_attachments, [&](const DocumentInfo& attachment) { return attachment.AbsolutePath == path; });
        break;
    }
    if (m_attachments.size() != before) {
        SetFileListHeight();
    }
}

void CAddFaqItemWnd::ClearAttachments() {
    m_attachments.clear();
    if (m_fileList) {
        m_fileList->RemoveAll();
    }
}

void CAddFaqItemWnd::SetFileListHeight() {
    // Heights are layout pixels: the setters scale them.
    const int count = static_cast<int>(m_attachments.size());
    if (count > 0) {
        // Example: 2 attachments give 2 × 36 − 4 = 68. With a base height of 300, the answer box
        // becomes 300 − 68 − 10 = 222, while 5 attachments give the same height as 3.
        const int listHeight = std::min(count, kFileRowsShown) * kFileRowPitch - 4;
        if (m_fileList) {
            m_fileList->SetFixedHeight(listHeight);
            m_fileList->SetVisible(true);
        }
        // While the base height is still unknown (0), the answer box keeps its current height.
        if (m_answer && m_answerBaseHeight > 0) {
            m_answer->SetFixedHeight(m_answerBaseHeight - listHeight - 10);
        }
        return;
    }
    // With no attachments, the answer box gets its full base height back and the list is hidden.
    if (m_answer && m_answerBaseHeight > 0) {
        m_answer->SetFixedHeight(m_answerBaseHeight);
    }
    if (m_fileList) {
        m_fileList->SetVisible(false);
    }
}
