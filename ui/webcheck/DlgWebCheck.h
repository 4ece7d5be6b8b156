#pragma once
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DlgWebCheck;
}
class CHyperLink;
class QLabel;

// "New Updater Available": tells the user that a newer updater exists and links to the page
// it can be downloaded from.
class CDlgWebCheck : public QDialog {
    Q_OBJECT
public:
    explicit CDlgWebCheck(QWidget* parent = nullptr);
    ~CDlgWebCheck() override;

    // The address the caller gives; one blank means "not known", which opens the maker's page.
    QString m_strLinkUrl;

    // Runs once, before the dialog is first shown.
    void OnInitDialog();

    CHyperLink& Link();
    QLabel& Message();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::DlgWebCheck> m_ui;
    bool m_bInitialised = false;
};

// The link target for an address given by the caller.
QString WebCheckLinkTarget(const QString& givenUrl);
