// Pictures of the web-page window with a page of the stand-in web site inside, at 100 % and 150 %,
// into build/demo/gallery/WebBrowserWnd-<scale>.png. Needs an X server (the browser draws into real
// windows): tests/e2e/run-under-x build/tests/web/web_pictures

#include "foundation/AppSettings.h"
#include "foundation/Endpoints.h"
#include "foundation/UiTexts.h"
#include "platform/dui/WindowStyles.h"
#include "platform/web/WebEngineBrowser.h"
#include "platform/win/testing/UiTestHarness.h"
#include "shell/RegisterWebWnd.h"
#include "tests/gallery/WindowPictures.h"
#include "tools/standin/StandinCertificates.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/StandinWebSite.h"

#include <chrono>
#include <thread>

// Output pictures go to the first argument if one is given, otherwise to the compiled-in gallery
// folder.
int main(int argc, char** argv) {
    PrepareWebEngine();
    // The last argument 0 keeps any QT_QPA_PLATFORM already set and picks the X11 platform only
    // when none is, so the run needs an X server.
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    const std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : PARLAVOX_GALLERY_DIR;
    std::filesystem::create_directories(folder);
    // The certificate authority is written to a temporary folder, which is removed at the end; the
    // error_code there keeps a failed removal from throwing or changing the exit code.
    const std::filesystem::path certs = std::filesystem::temp_directory_path() / "parlavox-web-pictures";
    std::filesystem::create_directories(certs);
    standin::CertificateFiles files;
    std::string error;
    if (!standin::MakeCertificateAuthority(certs, files, &error)) {
        std::fprintf(stderr, "cannot make certificates: %s\n", error.c_str());
        return 1;
    }
    standin::StandinServer site({files.serverCert, files.serverKey});
    standin::InstallWebSitePages(site);
    if (!site.Start()) {
        return 1;
    }
    // Before any window is built, the program's web-site base is pointed at this server, and its
    // CA bundle at the authority that signed the server's certificate.
    AppSettings::Set(settings::kWebSiteBase, site.BaseUrl());
    AppSettings::Set(settings::kCaBundle, files.caCert.string());
    bool ok = true;
    {
        // The harness lives in this block, so it is torn down before site.Stop() runs.
        UiTestHarness ui;
        InstallWebEngineBrowser();
        if (!pictures::OpenSkin(u"" PARLAVOX_SKIN_ARCHIVE)) {
            return 1;
        }
        for (const int scale : {100, 150}) {
            pictures::UseScale(scale);
            auto* window =
                WindowImplBase::New<CRegisterWebWnd>(std::u16string(kTitleContact), WebSiteUrl(kPageContact), 600, 600);
            if (!window->Create(nullptr, kTitleContact, UI_WNDSTYLE_DIALOG, 0)) {
                ok = false;
                continue;
            }
            window->CenterWindow();
            ::ShowWindow(window->GetHWND(), SW_SHOW);
            // The wait is capped at 60 seconds while messages are pumped. On timeout IsLoaded()
            // stays false, so the check below records a failure for that scale.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!window->IsLoaded() && std::chrono::steady_clock::now() < deadline) {
                ui.PumpUntilIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The page paints a moment after it loaded.
            for (int i = 0; i < 50; ++i) {
                // There are 50 rounds of pumping with a 20 ms sleep each, which adds about one
                // second for painting.
                ui.PumpUntilIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Save is tried only when the page loaded. Because `ok` is read last, a failure at 100
            // % still lets the 150 % picture be saved, while any failure keeps `ok` false.
            ok = window->IsLoaded() &&
                 pictures::Save(window->GetHWND(), window->GetPaintManager(), folder,
                                "WebBrowserWnd-" + std::to_string(scale)) &&
                 ok;
            // The window is destroyed and its messages pumped before the next scale creates a new
            // one.
            DestroyWindow(window->GetHWND());
            ui.PumpUntilIdle();
        }
        // The engine factory is cleared while the harness still exists.
        SetWebBrowserEngineFactory(nullptr);
    }
    site.Stop();
    std::error_code ec;
    std::filesystem::remove_all(certs, ec);
    return ok ? 0 : 1;
}
