#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ListContainerElementUI.h"

#include <functional>
#include <memory>
#include <string>

class CButtonUI;
class CLabelUI;
class CListUI;
class HttpTask;

// One previewed reply of a template: its number and question over its answer.
class CTemplateFaqListItemUI : public CListContainerElementUI {
public:
    // Answers longer than this many characters carry themselves as tooltip.
    static constexpr size_t kTooltipAbove = 90;

    std::u16string_view GetClass() const override { return u"TemplateFaqListItemUI"; }
    void Build(int number, const std::u16string& question, const std::u16string& answer);

    CLabelUI* GetQuestionLabel() const { return m_question; }
    CLabelUI* GetAnswerLabel() const { return m_answer; }

private:
    CLabelUI* m_question = nullptr;
    CLabelUI* m_answer = nullptr;
};

// What the opener gives the template window.
struct TemplateFileFields {
    int templateId = 0;
    bool imported = false; // the template is among the imported ones already
    HWND owner = nullptr;  // the knowledge-base window: told to sync after an import
};

// Shows one service template (its name, reply count and the replies the service previews) and
// imports it through the import window in template mode. Stays open after an import, noting it.
class CTemplateFileWnd : public CustomWindowImplBase {
public:
    using QueueTask = std::function<void(std::unique_ptr<HttpTask>)>;
    // Opens the import window for the template; the default is the modal import window.
    using OpenImport = std::function<void(HWND owner, const std::u16string& name, int id)>;

    explicit CTemplateFileWnd(TemplateFileFields fields, QueueTask queueTask = {}, OpenImport openImport = {});

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CTemplateFileWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CTemplateFileWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void LoadTemplateAnswers();
    void FillAnswerList();
    void OnImport();
    std::u16string StatusText() const;

private:
    void OnImported();

    TemplateFileFields m_fields;
    QueueTask m_queueTask;
    OpenImport m_openImport;
    CLabelUI* m_status = nullptr;
    CButtonUI* m_importButton = nullptr;
    CListUI* m_list = nullptr;
};

// Opens the template window modally for a template of the template cache, or brings the open one
// to the front. -1 when nothing opened.
int OpenTemplateFileWnd(int templateId, HWND owner);
