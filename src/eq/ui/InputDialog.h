#pragma once
#include <QDialog>

class QLineEdit;

// Asks for one line of text: a caption, a prompt, an edit box, OK and Cancel.
class CInputDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kEditId = 1118;

    explicit CInputDialog(QWidget* parent = nullptr,
                          const QString& caption = QStringLiteral("Input"),
                          const QString& prompt = QStringLiteral("Value"));
    // The edit box's text (after OK).
    QString Text() const;
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_;
};
