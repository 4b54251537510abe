#pragma once
#include "display/ui/SkinDialog.h"

#include <QImage>
#include <QList>
#include <QRectF>

class CSkinCheckBox;
class QLabel;
class QPlainTextEdit;

// The desktop dialogs' side of the dark house look: what CSkinDialog does not place itself
// (skinned check boxes, wrapped explanation text, a read-only text box). The check boxes
// copy their backgrounds from a picture of our own, built the way CSkinDialog builds its
// window picture from the same panels, so that they sit seamlessly on the brushed metal.
class CDesktopDialog : public CSkinDialog
{
    Q_OBJECT
public:
    CDesktopDialog(QWidget* parent, const QString& caption, int widthUnits, int heightUnits);

protected:
    // An engraved panel, also kept for the check boxes' picture.
    void AddGroup(int x, int y, int w, int h, const QString& caption = {});
    // A check box whose caption follows the box (the widget is as wide as both need).
    CSkinCheckBox* AddCheck(int id, const QString& text, int x, int y, int w, int h);
    // Explanation text, wrapped within its rectangle, dimmer than a label but readable.
    QLabel* AddNote(const QString& text, int x, int y, int w, int h);
    QPlainTextEdit* AddTextBox(int id, int x, int y, int w, int h);

    void paintEvent(QPaintEvent* event) override;

private:
    QList<QRectF> groups_;
    QList<CSkinCheckBox*> checks_;
    QImage picture_;
};
