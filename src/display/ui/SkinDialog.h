#pragma once
#include <QDialog>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>

class CSkinButton;
class QComboBox;
class QLabel;
class QLineEdit;

// A fixed-size dialog in the program's dark look: the brushed window background with engraved
// panels, and controls placed at dialog-unit rectangles (1.5 pixels per unit, as the main
// window), each found by its numeric id. Return and Enter press the OK button; Escape cancels.
class CSkinDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr double kPixelsPerUnit = 1.5;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    CSkinDialog(QWidget* parent, const QString& caption, int widthUnits, int heightUnits);

    // A dialog-unit rectangle in pixels.
    static QRect Scaled(int x, int y, int w, int h);
    // The control of an id (nullptr when there is none).
    QWidget* Control(int id) const { return controls_.value(id, nullptr); }

protected:
    // An engraved panel, with its caption on its upper edge when given.
    void AddPanel(int x, int y, int w, int h, const QString& caption = {});
    QLabel* AddLabel(const QString& text, int x, int y, int w, int h, int id = 0);
    QComboBox* AddCombo(int id, int x, int y, int w, int h, const QStringList& items);
    QLineEdit* AddEdit(int id, int x, int y, int w, int h, int maxLength);
    // Makes w findable by its id.
    void Register(int id, QWidget* w);
    CSkinButton* AddButton(int id, const QString& text, int x, int y, int w, int h, int style);
    // OK and Cancel at the given places; OK runs the virtual accept().
    void AddOkCancel(const QString& okText, int okX, int cancelX, int y, int w, int h);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RebuildBackground();

    QImage background_;
    QList<QRectF> panels_;
    QMap<int, QWidget*> controls_;
};
