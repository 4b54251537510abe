#pragma once
#include "display/ui/SkinDialog.h"

#include <functional>

class CAssociations;
struct AssociationOptions;
class QPlainTextEdit;

// "Associate Tessaro...": the check boxes that shape the play command and the verbs, the
// applications that had the types before, and Associate / Restore / Cancel. It only shows and
// forwards; the files are written by CAssociations. GUI thread.
class CAssociateDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kAssociate = 1, kCancel = 2, kRestore = 3, kSpectra = 1043, kScope = 1044,
                         kPlay = 1046, kOpenWith = 1047, kClose = 1048, kConvert = 57683,
                         kPrevious = 1056;

    // Remembers the current defaults at once (as the dialog opens) and shows them.
    CAssociateDialog(CAssociations& associations, QWidget* parent = nullptr);

    AssociationOptions Options() const;

    // The OK/Cancel question before Restore (tests answer it themselves).
    std::function<bool(const QString&)> askOkCancel;

    // Associate (also Return): writes the associations and closes.
    void accept() override;

private:
    void OnRestore();

    CAssociations& associations_;
    QPlainTextEdit* previous_ = nullptr;
};
