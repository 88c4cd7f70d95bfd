#pragma once

#include <memory>
#include <string>

// What the image and video helpers read from layers built elsewhere: the work, image-cache and
// covers folders (the path getters of SystemConf) and the account's "videocover" option
// (SystemSetting, held by ConfigManager). The program start installs an environment that reads
// those; until then the defaults below stand. Folders end with a separator.
class MediaEnvironment {
public:
    virtual ~MediaEnvironment() = default;

    // The data folder's "faqdata\temp\".
    virtual std::u16string GetTempPath() const;
    // The data folder's "faqdata\images\".
    virtual std::u16string GetImagesPath() const;
    // The data folder's "faqdata\covers\".
    virtual std::u16string GetCoversPath() const;
    // "videocover"; on, as the option's default is.
    virtual bool IsVideoCoverOn() const { return true; }
};

// Helpers on any thread take the environment installed last; null brings the defaults back.
void SetMediaEnvironment(std::shared_ptr<const MediaEnvironment> environment);
std::shared_ptr<const MediaEnvironment> GetMediaEnvironment();
