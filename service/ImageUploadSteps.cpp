/*
 * Runs one picture at a time through up to three HTTP tasks: an MD5 pre-check, the storage upload
 * and the content check. m_state names the step whose reply is awaited. Start chooses the file to
 * send and queues the first step. Each task's reply returns as a window message; HandleMessage
 * checks it against m_state before queueing the next step, and Finish posts the outcome to the
 * same window. A recompressed copy belongs to the object and is removed by DropCopy.
 */
#include "service/ImageUploadSteps.h"

#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "media/ImageUtils.h"
#include "media/WorkFiles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"

namespace {

constexpr std::u16string_view kUploadFailedText = u"图片上传失败";

std::u16string Decimal(int64_t value) {
    return Utf8ToUtf16(std::to_string(value));
}

} // namespace

ImageUploadSteps::ImageUploadSteps(Options options) : m_options(std::move(options)) {}

ImageUploadSteps::~ImageUploadSteps() {
    DropCopy();
}

// Only a copy made by recompression is deleted. When m_fileSent is the caller's own file the flag
// is false and the file stays.
void ImageUploadSteps::DropCopy() {
    if (m_sentIsCopy && !m_fileSent.empty()) {
        RemoveFileQuietly(m_fileSent);
    }
    m_sentIsCopy = false;
}

void ImageUploadSteps::Start(std::u16string localFile, std::map<std::string, std::string> contentFields) {
    if (m_state != State::Idle) {
        Logger::GetInstance().Warn("image steps: a new image before the last one ended");
    }
    DropCopy();
    m_localFile = std::move(localFile);
    m_fileSent = m_localFile;
    if (m_options.recompress) {
        std::u16string compressed;
        if (CompressUploadImage(m_localFile, compressed) == 1 && !compressed.empty()) {
            m_fileSent = compressed;
            // A compressor that hands back the input path itself leaves the flag false, so the
            // caller's file is never deleted as a copy.
            m_sentIsCopy = compressed != m_localFile;
        }
    }
    // The digest is taken of the file actually sent, so both checks describe the uploaded bytes,
    // not the original.
    m_md5 = GetFileMd5(Utf16ToUtf8(m_fileSent));
    m_contentFields = std::move(contentFields);
    if (!m_options.preCheck) {
        // Without a pre-check the upload step is posted rather than run here. It starts from
        // HandleMessage after Start has returned, with m_state already Upload.
        m_state = State::Upload;
        ::PostMessage(m_options.window, WM_UPLOAD_IMAGE_TO_OSS, 0, 0);
        return;
    }
    m_state = State::Md5Check;
    Queue(200, kApiAnswerImageCheckMd5, {{"md5", m_md5}});
}

void ImageUploadSteps::Queue(int kind, std::u16string_view path, std::map<std::string, std::string> fields) {
    // An empty path gives the task no service URL. The storage upload queues this way and passes
    // its target in the fields instead.
    auto task = std::make_unique<HttpTask>(kind, 1, -1, path.empty() ? std::string() : Utf16ToUtf8(ServiceUrl(path)),
                                           std::move(fields));
    task->replyWindow = m_options.window;
    if (!m_options.queueTask) {
        Finish(false, u"图片上传失败");
        return;
    }
    m_options.queueTask(std::move(task));
}

void ImageUploadSteps::Finish(bool ok, std::u16string text) {
    // The state is Idle before the outcome is posted, so the window handling it may call Start for
    // the next picture.
    m_state = State::Idle;
    ::PostMessage(m_options.window, ok ? WM_FAQ_UPLOAD_IMG_OK : WM_FAQ_UPLOAD_IMG_NG, 0, 0,
                  MakeMessageData(std::move(text)));
}

bool ImageUploadSteps::HandleMessage(UINT message, WPARAM wParam) {
    Logger& log = Logger::GetInstance();
    switch (message) {
    case WM_IMAGE_MD5_CHECKED: {
        // The message data is taken before the state test, so a stale result is consumed rather
        // than left for a later handler.
        const std::u16string text = TakeMessageValue<std::u16string>().value_or(std::u16string());
        if (m_state != State::Md5Check) {
            log.Warn("image steps: a pre-check result nobody waits for");
            return true;
        }
        if (wParam != 1) {
            Finish(false, FormatOperationError(text, m_options.checkFailedText));
        } else if (text.empty()) {
            m_state = State::Upload;
            ::PostMessage(m_options.window, WM_UPLOAD_IMAGE_TO_OSS, 0, 0);
        } else {
            // The service already holds this content: no upload, no content check.
            Finish(true, text);
        }
        return true;
    }
    case WM_UPLOAD_IMAGE_TO_OSS: {
        if (m_state != State::Upload) {
            return true;
        }
        const GlobalData& data = GlobalData::GetInstance();
        // The name mixes the policy folder, the current Unix time, the account and the sent path,
        // so sending the same file again yields a new object name.
        const std::u16string objectName = MakeObjectName(Utf8ToUtf16(data.imageUploadPolicy.dir),
                                                         Utf8ToUtf16(GetUnixTimeText()), data.account, m_fileSent);
        Queue(202, u"", {{"image", Utf16ToUtf8(m_fileSent)}, {"ossPath", Utf16ToUtf8(objectName)}});
        return true;
    }
    case WM_IMAGE_OSS_UPLOADED: {
        const std::string objectName = TakeMessageValue<std::string>().value_or(std::string());
        if (m_state != State::Upload) {
            log.Warn("image steps: an upload result nobody waits for");
            return true;
        }
        if (wParam != 1 || objectName.empty()) {
            Finish(false, std::u16string(kUploadFailedText));
            return true;
        }
        m_state = State::ContentCheck;
        // Later writes win. The options' fields come first, this run's fields override them, and
        // ossPath, md5 and size override both; a run field named "md5" is replaced by the digest.
        std::map<std::string, std::string> fields = m_options.extraContentFields;
        for (const auto& [key, value] : m_contentFields) {
            fields[key] = value;
        }
        fields["ossPath"] = objectName;
        fields["md5"] = m_md5;
        fields["size"] = std::to_string(std::max<int64_t>(0, GetFileSize64(m_fileSent)));
        Queue(201, kApiAnswerImageContent, std::move(fields));
        return true;
    }
    case WM_IMAGE_CONTENT_CHECKED: {
        std::u16string text = TakeMessageValue<std::u16string>().value_or(std::u16string());
        if (m_state != State::ContentCheck) {
            log.Warn("image steps: a content check result nobody waits for");
            return true;
        }
        // Text set with SetContentFailedText takes precedence; while it is empty, the options'
        // check text is used.
        const std::u16string& refusedText = m_contentFailedText.empty() ? m_options.checkFailedText : m_contentFailedText;
        if (wParam == 1 && !text.empty()) {
            Finish(true, std::move(text));
        } else if (wParam == 1) {
            // Passed without a stored path: nothing the reply could refer to.
            Finish(false, refusedText);
        } else {
            // A refusal keeps the service's own text when it carries one.
            Finish(false, text.empty() ? refusedText : std::move(text));
        }
        return true;
    }
    default:
        return false;
    }
}

std::u16string ImageUploadSteps::TakeResult() {
    // Reads the data attached to the message now being handled; an absent value gives empty text.
    return TakeMessageValue<std::u16string>().value_or(std::u16string());
}

bool ImageUploadSteps::IsContentRefusal(std::u16string_view error) {
    return error.find(u"违规") != std::u16string_view::npos || error.find(u"未通过") != std::u16string_view::npos;
}

std::u16string ImageUploadSteps::ProgressText(int number, int total) {
    return u"图片上传进度 " + Decimal(number) + u"/" + Decimal(total);
}

std::u16string ImageUploadSteps::FailureText(std::u16string_view error, int position) {
    return std::u16string(error) + u"（图" + Decimal(position) + u"）";
}

std::u16string ImageUploadSteps::RefusedImageText(int position) {
    return u"图片经检测存在违规内容，请联系客服处理（图" + Decimal(position) + u"）";
}

std::u16string ImageUploadSteps::MakeObjectName(std::u16string_view dir, std::u16string_view unixTime,
                                                std::u16string_view account, std::u16string_view path) {
    std::u16string source(unixTime);
    source += account;
    source += path;
    // The digest of the whole text, the extension of the path alone (an account with a dot must
    // not lend a path without extension one).
    const std::u16string digest = MakeCacheFileName(source);
    const std::u16string ofPath = MakeCacheFileName(path);
    const size_t dot = digest.find(u'.');
    const size_t extDot = ofPath.find(u'.');
    // Without a dot in either cache name the result is empty. Otherwise the digest's stem takes
    // the path's extension, dot included: dir "img/", digest "ab12.jpg" and path name "cd34.png"
    // give "img/ab12.png".
    if (dot == std::u16string::npos || extDot == std::u16string::npos) {
        return {};
    }
    return std::u16string(dir) + digest.substr(0, dot) + ofPath.substr(extDot);
}
