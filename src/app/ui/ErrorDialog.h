#pragma once
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QTimer;

// The program's common failure report: caption as title, the message in a read-only box, a
// background that warms from red towards orange every 100 ms, and after seconds x 10 ticks it
// closes itself as if OK had been pressed. Seconds 0: no timer.
class CErrorDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    static constexpr const char* kDefaultMessage = "Place your error message here.";
    static constexpr const char* kDefaultCaption = "Error Condition";

    explicit CErrorDialog(QWidget* parent = nullptr, const QString& message = kDefaultMessage,
                          const QString& caption = kDefaultCaption, int seconds = 0);
    int Ticks() const { return ticks_; }
    // The colour of the client area at the current tick.
    QColor Colour() const;
    QString Message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTick();
    QPlainTextEdit* text_;
    QTimer* timer_ = nullptr;
    int seconds_;
    int ticks_ = 0;
};
