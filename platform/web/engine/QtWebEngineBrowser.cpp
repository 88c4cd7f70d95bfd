// The browser module: Qt WebEngine and the window.external bridge over Qt WebChannel behind the
// web control's engine seam. Loaded with the first page; it reaches the program only through
// WebBrowserSite and the host's table (WebEngineModule.h).

#include "platform/web/WebEngineModule.h"

#include "platform/dui/WebBrowserUI.h"
#include "platform/web/WebSecurity.h"
#include "platform/win/QtText.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>
#include <QVariant>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace {

// Set by the entry point before any engine exists. Log, OpenInBrowser and the navigation filter
// dereference it without a check.
const WebEngineModuleHost* g_host = nullptr;

void Log(PlatformLogLevel level, std::string_view message) {
    g_host->log(level, message);
}

// The default browser gets the fully encoded form of the address.
void OpenInBrowser(const QUrl& url) {
    g_host->openInBrowser(url.toString(QUrl::FullyEncoded).toStdString());
}

// One profile for every page of the process, kept in memory only: the pages of the web site
// leave no cookies or cache in the agent's home.
QWebEngineProfile* Profile() {
    // The parent is the application object. The QPointer lets a later call make a new profile if
    // that one was destroyed. A profile built without a storage name is off the record in Qt
    // WebEngine.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
    }
    return profile;
}

// window.external in the page's own world: every call goes as a DOM event to our script in an
// isolated world, which alone holds the channel. A frame of another origin can neither reach that
// world nor the channel.
QString MainWorldScript(const QString& origin) {
    // The origin arrives already quoted by JsString and replaces %1. Each call gets a serial id,
    // and its promise waits in pending until a reply with that id arrives. The promise rejects
    // when the reply carries an error and otherwise resolves with no value. The Proxy turns any
    // property name into a call. It answers 'then' with undefined so the object is not taken for a
    // thenable. window.external is defined non-writable and non-configurable, so page scripts
    // cannot replace it.
    return QStringLiteral(R"JS((function () {
  'use strict';
  if (window.top !== window || location.origin !== %1) { return; }
  var pending = {}, serial = 0;
  document.addEventListener('parlavox-external-reply', function (event) {
    var reply = JSON.parse(event.detail), waiting = pending[reply.id];
    if (!waiting) { return; }
    delete pending[reply.id];
    if (reply.error) { waiting.reject(new Error(reply.error)); } else { waiting.resolve(); }
  });
  function call(name, args) {
    return new Promise(function (resolve, reject) {
      var id = ++serial;
      pending[id] = { resolve: resolve, reject: reject };
      document.dispatchEvent(new CustomEvent('parlavox-external-call',
          { detail: JSON.stringify({ id: id, name: name, args: args }) }));
    });
  }
  var external = new Proxy({}, { get: function (target, name) {
    if (typeof name !== 'string' || name === 'then') { return undefined; }
    return function () { return call(name, Array.prototype.slice.call(arguments)); };
  } });
  Object.defineProperty(window, 'external', { value: external, configurable: false, writable: false });
})();)JS")
        .arg(origin);
}

// The Qt WebChannel client is read from Qt's resources and put in front of the bridge. Calls that
// come before the channel is ready are queued and then sent in order. Malformed events are
// ignored. The string that invoke returns comes back as the reply's error, and the main-world side
// resolves when it is falsy.
QString IsolatedWorldScript(const QString& origin) {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString channel;
    if (file.open(QIODevice::ReadOnly)) {
        channel = QString::fromUtf8(file.readAll());
    }
    return channel + QStringLiteral(R"JS(
(function () {
  'use strict';
  if (window.top !== window || location.origin !== %1) { return; }
  var queue = [], bridge = null;
  function send(call) {
    bridge.invoke(call.name, call.args, function (error) {
      document.dispatchEvent(new CustomEvent('parlavox-external-reply',
          { detail: JSON.stringify({ id: call.id, error: error }) }));
    });
  }
  document.addEventListener('parlavox-external-call', function (event) {
    var call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (!call || typeof call.name !== 'string' || !Array.isArray(call.args)) { return; }
    if (bridge) { send(call); } else { queue.push(call); }
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.external;
    queue.splice(0).forEach(send);
  });
})();)JS")
                         .arg(origin);
}

// Backslashes are escaped before quotes so the added escapes are not doubled. For example, a'b
// becomes 'a\'b'.
QString JsString(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Opens what a page wanted in a new window in the default browser instead.
class PopupCatcher final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // The first navigation of the new window lands here. An http or https address goes to the
    // default browser and anything else is dropped. The page always refuses the load and deletes
    // itself on the next loop turn, since it is still inside its own call.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
            OpenInBrowser(url);
        }
        deleteLater();
        return false;
    }
};

class EnginePage;

// Owned by its page: it calls into the page and goes with it.
class ExternalBridge final : public QObject {
    Q_OBJECT
public:
    explicit ExternalBridge(EnginePage* page);
    // Q_INVOKABLE exposes this to the page through the channel. The returned string is the call's
    // status.
    Q_INVOKABLE QString invoke(const QString& name, const QVariantList& args);

private:
    // Not owned. The bridge is a child of this page, so the page outlives it.
    EnginePage* m_page;
};

class EnginePage final : public QWebEnginePage {
public:
    EnginePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        connect(this, &QWebEnginePage::certificateError, this,
                [this](const QWebEngineCertificateError& error) { OnCertificateError(error); });
    }

    // Set by QtWebEngineBrowser and cleared in its destructor. While it is null there is no bridge
    // origin and no CA bundle.
    WebBrowserSite* control = nullptr;
    // The address Navigate last loaded. A typed navigation to it passes even when it is off the
    // bridge origin.
    QUrl requested;

    QString BridgeOrigin() const { return control ? ToQString(control->GetExternalOrigin()) : QString(); }

protected:
    // Subframes, about: and data: always pass. A main-frame load passes when its origin equals a
    // non-empty bridge origin, or when it is typed and matches the requested address with trailing
    // slashes ignored. Every other load is logged and refused, and only http or https addresses go
    // on to the default browser.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame || url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data")) {
            return true;
        }
        const QString origin = OriginOfUrl(url);
        if ((!origin.isEmpty() && origin == BridgeOrigin()) ||
            (type == NavigationTypeTyped && url.matches(requested, QUrl::StripTrailingSlash))) {
            return true;
        }
        Log(PlatformLogLevel::Info,
            "web page: " + g_host->loggedUrl(url.toString(QUrl::FullyEncoded).toStdString()) + " opens in the browser");
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
            OpenInBrowser(url);
        }
        return false;
    }

    // Every new-window request gets a hidden PopupCatcher parented to this page, so no second
    // window appears.
    QWebEnginePage* createWindow(WebWindowType) override { return new PopupCatcher(profile(), this); }

private:
    // Without a CA bundle the certificate is always rejected. With one, it is accepted only when
    // the DER chain verifies against that bundle for the page's host. Otherwise the warning
    // carries Qt's description and, when there is one, OpenSSL's reason.
    void OnCertificateError(QWebEngineCertificateError error) {
        const std::string bundle = control ? control->GetTrustedCaBundle() : std::string();
        std::vector<std::string> chain;
        for (const QSslCertificate& certificate : error.certificateChain()) {
            const QByteArray der = certificate.toDer();
            chain.emplace_back(der.constData(), static_cast<size_t>(der.size()));
        }
        std::string why;
        const std::string host = error.url().host().toStdString();
        if (!bundle.empty() && VerifyChainWithBundle(chain, bundle, host, &why)) {
            error.acceptCertificate();
            return;
        }
        Log(PlatformLogLevel::Warn, "web page refused, certificate of " + host + ": " +
                                        error.description().toStdString() + (why.empty() ? "" : " (" + why + ")"));
        error.rejectCertificate();
    }
};

// Parented to the page, so it is deleted with it.
ExternalBridge::ExternalBridge(EnginePage* page) : QObject(page), m_page(page) {}

// Bool stays bool, and every integer kind and double becomes a double. Strings become UTF-16.
// Anything else, such as null, arrays or objects, becomes an empty value, so argument positions
// are kept. CallExternal's string goes back to the page as the reply's error.
QString ExternalBridge::invoke(const QString& name, const QVariantList& args) {
    WebBrowserSite* control = m_page->control;
    const QUrl url = m_page->url();
    // Checked again at the call: the page may have changed since the scripts went in.
    if (!control || !control->HasExternal() || url.scheme() != QLatin1String("https") ||
        OriginOfUrl(url) != m_page->BridgeOrigin()) {
        return QStringLiteral("E_ACCESSDENIED");
    }
    std::vector<WebValue> values;
    for (const QVariant& arg : args) {
        switch (arg.typeId()) {
        case QMetaType::Bool:
            values.emplace_back(arg.toBool());
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            values.emplace_back(arg.toDouble());
            break;
        case QMetaType::QString:
            values.emplace_back(FromQString(arg.toString()));
            break;
        default:
            values.emplace_back(std::monostate{});
            break;
        }
    }
    return QString::fromStdString(control->CallExternal(FromQString(name), values));
}

class QtWebEngineBrowser final : public WebBrowserEngine {
public:
    // The view is a child of the host. The page, its channel and the bridge hang below the view.
    // The channel is set in ApplicationWorld, the same world as the channel script, so the page's
    // own world never sees the transport. Each signal checks m_control because the destructor
    // clears it. The view starts hidden until SetVisible.
    QtWebEngineBrowser(WebBrowserSite& control, QWidget* host) : m_control(&control) {
        m_view = new QWebEngineView(host);
        m_page = new EnginePage(Profile(), m_view);
        m_page->control = &control;
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, control.HasScrollBars());
        m_view->setPage(m_page);
        auto* channel = new QWebChannel(m_page);
        channel->registerObject(QStringLiteral("external"), new ExternalBridge(m_page));
        m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [this](bool ok) {
            if (m_control) {
                m_control->OnDocumentComplete(FromQString(m_page->url().toString()), ok);
            }
        });
        QObject::connect(m_page, &QWebEnginePage::titleChanged, m_page, [this](const QString& title) {
            if (m_control) {
                m_control->OnTitleChange(FromQString(title));
            }
        });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_page, [this](const QUrl& url) {
            if (m_control) {
                m_control->OnNavigateComplete(FromQString(url.toString()));
            }
        });
        m_view->hide();
    }

    // Both control pointers are cleared and the page's signals are disconnected first, so a late
    // signal or bridge call finds no control. Deleting the view later also takes the page, channel
    // and bridge.
    ~QtWebEngineBrowser() override {
        m_control = nullptr;
        if (m_page) {
            m_page->control = nullptr;
            QObject::disconnect(m_page, nullptr, nullptr, nullptr);
        }
        if (m_view) {
            m_view->hide();
            // The page may be the caller (a bridge call that ended the window): it goes on the
            // next turn of the loop.
            m_view->deleteLater();
        }
    }

    // The scripts are reinstalled on every call because the control's origin or HasExternal may
    // have changed. The requested address is stored before load so the navigation filter can see
    // it.
    void Navigate(std::u16string_view url) override {
        if (!m_page) {
            return;
        }
        InstallScripts();
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, m_control && m_control->HasScrollBars());
        m_page->requested = QUrl(ToQString(url));
        m_page->load(m_page->requested);
    }

    void SetGeometry(const RECT& rc) override {
        if (m_view) {
            // A reversed rectangle gives zero size. For example, left 100 and right 40 give a
            // width of 0.
            m_view->setGeometry(rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left),
                                std::max<LONG>(0, rc.bottom - rc.top));
        }
    }

    void SetVisible(bool visible) override {
        if (m_view) {
            m_view->setVisible(visible);
        }
    }

    std::u16string GetURL() const override { return m_page ? FromQString(m_page->url().toString()) : std::u16string(); }
    std::u16string GetTitle() const override { return m_page ? FromQString(m_page->title()) : std::u16string(); }

private:
    // The scripts are cleared first, so a control without an external or origin gets no bridge
    // scripts. Both scripts are injected at document creation into the main frame only.
    void InstallScripts() {
        QWebEngineScriptCollection& scripts = m_page->scripts();
        scripts.clear();
        if (!m_control || !m_control->HasExternal() || m_control->GetExternalOrigin().empty()) {
            return;
        }
        const QString origin = JsString(ToQString(m_control->GetExternalOrigin()));
        auto add = [&scripts](const QString& name, quint32 world, const QString& source) {
            QWebEngineScript script;
            script.setName(name);
            script.setWorldId(world);
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setRunsOnSubFrames(false);
            script.setSourceCode(source);
            scripts.insert(script);
        };
        add(QStringLiteral("parlavox-external-channel"), QWebEngineScript::ApplicationWorld,
            IsolatedWorldScript(origin));
        add(QStringLiteral("parlavox-external"), QWebEngineScript::MainWorld, MainWorldScript(origin));
    }

    WebBrowserSite* m_control;
    // QPointer fields read as null once Qt has deleted the view or page, so every method checks
    // them.
    QPointer<QWebEngineView> m_view;
    QPointer<EnginePage> m_page;
};

// The caller owns the returned engine.
WebBrowserEngine* CreateEngine(WebBrowserSite& site, QWidget* host) {
    return new QtWebEngineBrowser(site, host);
}

// Static storage, so the pointer the entry returns stays valid for the process.
constexpr WebEngineModule kModule{&CreateEngine};

} // namespace

// Keeps the address of host, so the host's table must live as long as any engine. The program's
// table is a function-local static.
extern "C" __attribute__((visibility("default"))) const WebEngineModule*
ParlavoxWebEngineModule2(const WebEngineModuleHost& host) {
    g_host = &host;
    return &kModule;
}

#include "QtWebEngineBrowser.moc"
