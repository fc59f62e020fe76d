#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>

// The order of rows and link lists: the Windows-1251 bytes compared as unsigned
// values with only A-Z folded to a-z, a prefix before the longer text.
QByteArray catalogue_sort_key(QStringView text);
bool catalogue_less(QStringView a, QStringView b);
// Sorts in that order; texts that compare equal keep their order.
void catalogue_sort(QStringList& texts);
