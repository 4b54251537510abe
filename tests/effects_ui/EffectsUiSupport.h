#pragma once
// What the effects window tests share: driving controls by id as a user would.
#include "display/ui/SkinFace.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <string>

// Replaces a box's text by typing, so the box reports a user's edit.
inline void Type(QWidget* box, const QString& text)
{
    auto* e = static_cast<QLineEdit*>(box);
    e->selectAll();
    e->del();
    QTest::keyClicks(e, text);
}

inline void Click(QWidget* button)
{
    static_cast<QAbstractButton*>(button)->click();
}

inline QString TextOf(QWidget* box)
{
    return static_cast<QLineEdit*>(box)->text();
}

inline QByteArray Bytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}
