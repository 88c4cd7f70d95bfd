#pragma once

#include "platform/win/WinTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Small value records shared across the system.

// The result of one HTTP call.
class ResultData {
public:
    ResultData() = default;
    // Success: the body, the message to show and the HTTP status.
    ResultData(std::string body, std::u16string message, int httpStatus)
        : success(true), httpStatus(httpStatus), body(std::move(body)), message(std::move(message)) {}
    // Failure with a message only.
    explicit ResultData(std::u16string message) : message(std::move(message)) {}
    // Failure with the transfer code, the message and the HTTP status.
    ResultData(int transportCode, std::u16string message, int httpStatus)
        : transportCode(transportCode), httpStatus(httpStatus), message(std::move(message)) {}
    virtual ~ResultData() = default;
    ResultData(const ResultData&) = default;
    ResultData& operator=(const ResultData&) = default;

    bool success = false;
    int transportCode = 0;
    int httpStatus = 0;
    // A failure before any of the request went out: the server cannot have seen it.
    bool requestUnsent = false;
    std::string body;
    std::u16string message;
};

// One category colour; the light value is the same colour at alpha 0x96.
class Color {
public:
    Color(int id, std::u16string value, std::u16string name);
    virtual ~Color() = default;
    Color(const Color&) = default;
    Color& operator=(const Color&) = default;

    int id;
    std::u16string name;
    std::u16string value;
    std::u16string lightValue;
};

// One entry of the emoji table.
class Emoji {
public:
    virtual ~Emoji() = default;
    int id = 0;
    std::u16string code;
    std::u16string name;
    std::u16string filePath;
};

// One emoticon image.
class Emoticon {
public:
    virtual ~Emoticon() = default;
    int Id = 0;
    std::u16string Title;
    std::u16string TitleLower;
    std::u16string Path;
    std::u16string LocalFile;
    std::u16string LocalThumbnail;
    int ParentId = 0;
    int ShowOrder = 0;
    int MergeState = 0;
    int Type = 0;
    int GroupId = 0;
    std::u16string ExtraText;
    std::string ExtraNarrow;
};

// One emoticon group; its emoticons are owned by the emoticon cache.
class EmoticonGroup {
public:
    virtual ~EmoticonGroup() = default;
    int Id = 0;
    int Type = 0;
    std::u16string Name;
    int ShowOrder = 0;
    std::vector<Emoticon*> Entries;
    std::vector<Emoticon*> Emoticons;
    int MergeState = 1;
    int ParentId = 0;
    int GroupId = 0;
    std::u16string ExtraText;
    std::string ExtraNarrow;
};

// One short phrase.
class Phrase {
public:
    virtual ~Phrase() = default;
    int Id = 0;
    std::u16string Text;
    int ShowOrder = 0;
    int Extra = 0;
};

// The state of one streamed AI answer.
class StreamRequest {
public:
    virtual ~StreamRequest() = default;
    void Reset();

    HWND targetWindow = nullptr;
    std::vector<int32_t> values;
    std::vector<std::u16string> texts;
    // Set by the UI thread while the HTTP task thread streams.
    std::atomic<bool> cancelled{false};
};

class TemplateFaq {
public:
    virtual ~TemplateFaq() = default;
    std::u16string question;
    std::u16string answer;
};

class TemplateFile {
public:
    virtual ~TemplateFile() = default;
    int id = 0;
    std::u16string name;
    int groupId = 0;
    std::vector<std::unique_ptr<TemplateFaq>> replies;
    int replyCount = 0;
    std::u16string remark;
};

class TemplateGroup {
public:
    virtual ~TemplateGroup() = default;
    void Clear() { files.clear(); }

    int id = 0;
    int type = 0;
    std::u16string name;
    std::vector<std::unique_ptr<TemplateFile>> files;
};

// The reply-template cache: always holds the group "全部模板" (id 0) unless cleared entirely.
class TemplateConf {
public:
    TemplateConf();
    virtual ~TemplateConf() = default;

    // Drops every file; then every group when removeAll, else the groups with an id above 0.
    void Clear(bool removeAll);
    TemplateGroup* FindGroup(int id);
    TemplateFile* FindTemplateFile(int id);
    bool IsSelected(int id) const;

    std::vector<std::unique_ptr<TemplateGroup>> groups;
    std::vector<int32_t> usedIds;
};

class AiPrompt {
public:
    virtual ~AiPrompt() = default;
    int id = 0;
    std::u16string prompt;
};

// Where the local copy of a reply image or emoticon lives: the images folder + its cache name.
std::u16string GetLocalImagePath(std::u16string_view nameOrAddress);
std::u16string GetLocalThumbnailPath(std::u16string_view nameOrAddress);

// The permission to upload one kind of file to object storage, as the service sends it.
class UploadPolicy {
public:
    virtual ~UploadPolicy() = default;
    void Clear() { *this = UploadPolicy(); }

    std::string accessId;
    std::string policy; // Base64, sent unchanged
    std::string signature;
    std::string host;
    std::string dir;
    int64_t expire = 0;
};

// The last upgrade check result.
class UpgradeInfo {
public:
    virtual ~UpgradeInfo() = default;
    bool IsValid() const { return upgrade && !newestVersion.empty() && !newestUrl.empty() && !newestMd5.empty(); }

    bool upgrade = false;
    std::string newestVersion;
    std::string newestUrl;
    std::string newestMd5;
    std::string newestMessage;
    std::string newestForce;
};
