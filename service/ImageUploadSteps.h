#pragma once

#include "platform/win/WinTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class HttpTask;

// The steps that bring one local picture to the service, run on the UI thread by the dialog that
// needs them (reply editor, add emoticons, import): an MD5 pre-check, when the service lacks the
// content an upload to object storage under a fresh name, then the service's content check, which
// gives the stored path. Each step is one task of the HTTP task thread whose result comes back to
// the dialog's window; the dialog hands those messages to HandleMessage, which queues the next step.
//
// All state of a run lives here, one object per dialog: the end of a run reaches the window as
// WM_FAQ_UPLOAD_IMG_OK carrying the stored path, or WM_FAQ_UPLOAD_IMG_NG carrying the error text
// (take them with TakeResult), so a second dialog running the steps can never hand this one its
// path or its error.
class ImageUploadSteps {
public:
    using QueueTask = std::function<void(std::unique_ptr<HttpTask>)>;

    struct Options {
        HWND window = nullptr; // reply window of the tasks, target of the self-posted messages
        QueueTask queueTask;
        // The text after a failed check without a message of the service's own ("图片检查失败",
        // "表情图检查失败").
        std::u16string checkFailedText = u"图片检查失败";
        // The reply editor sends a recompressed copy where the image helpers make one.
        bool recompress = false;
        // Fields the caller adds to the content check.
        std::map<std::string, std::string> extraContentFields;
        // The import goes without the MD5 pre-check: each of its pictures must reach the content
        // check under its own reference, or the service cannot link the rows to it.
        bool preCheck = true;
    };

    explicit ImageUploadSteps(Options options);
    ~ImageUploadSteps();
    ImageUploadSteps(const ImageUploadSteps&) = delete;
    ImageUploadSteps& operator=(const ImageUploadSteps&) = delete;

    // Starts the steps for one local file; the image upload policy must be in place (the caller
    // fetched it with GetUploadPolicy before the batch). A run still going is given up. The fields
    // go with this run's content check, besides those of the options (the import's "objectName").
    void Start(std::u16string localFile, std::map<std::string, std::string> contentFields = {});
    // Takes the results of the steps (WM_IMAGE_MD5_CHECKED, WM_UPLOAD_IMAGE_TO_OSS,
    // WM_IMAGE_OSS_UPLOADED, WM_IMAGE_CONTENT_CHECKED), their data included; false for other
    // messages. A result that arrives while no step waits for it is dropped.
    bool HandleMessage(UINT message, WPARAM wParam);
    // While handling WM_FAQ_UPLOAD_IMG_OK or _NG: the stored path or the error text it carries.
    static std::u16string TakeResult();

    // The text after a refused content check that carries no message, where it differs from the
    // check's text of the options (the add-emoticons dialog's "表情图内容安全检查失败").
    void SetContentFailedText(std::u16string text) { m_contentFailedText = std::move(text); }

    bool IsRunning() const { return m_state != State::Idle; }
    // The file of the current (or last) run and the file actually sent for it: the local file or
    // its recompressed copy. The copy is this object's: it is deleted when the next run starts or
    // the object goes.
    const std::u16string& LocalFile() const { return m_localFile; }
    const std::u16string& FileSent() const { return m_fileSent; }

    // Files the content check refused for their content: not sent again from this dialog.
    void AddRefused(const std::u16string& localFile) { m_refused.insert(localFile); }
    bool IsRefused(const std::u16string& localFile) const { return m_refused.count(localFile) > 0; }

    // A failure text that means the content itself was refused ("违规", "未通过").
    static bool IsContentRefusal(std::u16string_view error);
    // "图片上传进度 " + number + "/" + total.
    static std::u16string ProgressText(int number, int total);
    // The error text followed by "（图" + position + "）".
    static std::u16string FailureText(std::u16string_view error, int position);
    // "图片经检测存在违规内容，请联系客服处理（图" + position + "）".
    static std::u16string RefusedImageText(int position);
    // The object name of a new upload: the policy's folder, then the cache name of the time, the
    // account and the path (the extension of the path, "dat" without one).
    static std::u16string MakeObjectName(std::u16string_view dir, std::u16string_view unixTime,
                                         std::u16string_view account, std::u16string_view path);

private:
    enum class State { Idle, Md5Check, Upload, ContentCheck };
    void Queue(int kind, std::u16string_view path, std::map<std::string, std::string> fields);
    void Finish(bool ok, std::u16string text);
    void DropCopy();

    Options m_options;
    State m_state = State::Idle;
    std::u16string m_localFile;
    std::u16string m_fileSent;
    std::string m_md5;
    std::map<std::string, std::string> m_contentFields;
    bool m_sentIsCopy = false;
    std::set<std::u16string> m_refused;
    std::u16string m_contentFailedText;
};
