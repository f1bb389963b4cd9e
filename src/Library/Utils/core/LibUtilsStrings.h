#pragma once
// Small text and list routines: freeing the objects lists hold, splitting and comma texts,
// e-mail and HTML tests, URL decoding and query strings, and the auth codes that requests to
// the online service carry.
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>
#include <QStringList>

// ---- Lists of owned objects --------------------------------------------------------------

// Frees the object the pointer holds and clears the pointer; a failing free leaves it as it was.
template <class T> void FreeObjectAndNil(T*& object, const QString& name) {
    if (!object) {
        return;
    }
    try {
        delete object;
    } catch (const std::exception&) {
        throw ECvException("Error freeing object: " + name);
    }
    object = nullptr;
}

namespace LibUtilsDetail {
inline QString ForList(const QString& name) {
    return name.isEmpty() ? QString() : " for list: " + name;
}
} // namespace LibUtilsDetail

// Frees every object of a list of owning raw pointers and clears it; an empty list is left alone.
template <class List> void ListFreeObjects(List* list, const QString& name = QString()) {
    if (!list || list->empty()) {
        return;
    }
    try {
        const auto count = list->size();
        for (decltype(list->size()) i = 0; i < count; ++i) {
            try {
                delete (*list)[i];
                (*list)[i] = nullptr;
            } catch (const std::exception& e) {
                throw ECvException("ListFreeObjects Loop Failed: error freeing object: " +
                                   ExceptionMessage(e));
            }
        }
        list->clear();
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, "ListFreeObjects Failed: " + ExceptionMessage(e) +
                                                       LibUtilsDetail::ForList(name));
    }
}

template <class List> void ListFreeObjects(List& list, const QString& name = QString()) {
    ListFreeObjects(&list, name);
}

// Frees the object of every line (a list of text and owning-pointer pairs) and clears it.
template <class List> void StringListFreeObjects(List* list, const QString& name = QString()) {
    if (!list || list->empty()) {
        return;
    }
    try {
        for (auto& line : *list) {
            delete line.second;
            line.second = nullptr;
        }
        list->clear();
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, "StringListFreeObjects Failed: " + ExceptionMessage(e) +
                                                       LibUtilsDetail::ForList(name));
    }
}

template <class List> void StringListFreeObjects(List& list, const QString& name = QString()) {
    StringListFreeObjects(&list, name);
}

namespace LibUtils {
using ::ListFreeObjects;
using ::StringListFreeObjects;
} // namespace LibUtils

// ---- Lists of texts ------------------------------------------------------------------------

// The first line equal to the text without regard to case; -1 when none.
int IndexOfText(const QStringList& list, const QString& text);
// Adds the items of a comma text that the list does not hold yet (compared without case);
// an item in double quotes keeps its quotes.
void AddCommaTextUnique(const QString& commaText, QStringList& list);
void SplitString(QStringList& list, const QString& text, QChar separator);

// ---- Texts ---------------------------------------------------------------------------------
QString StripOutNulls(const QString& text);
QString AppendCrLf(const QString& text);
bool IsHtmlText(const QString& text);
bool IsValidEmailAddress(const QString& text);
bool IsEmailChar(QChar c);
// "+" becomes a blank and "%xx" the byte xx; the bytes are read as UTF-8.
QString UrlDecode(const QString& text);
QString RemoveQuotes(const QString& token, bool removeQuotes);
void ExtractUrlStrings(const QString& separators, const QString& whiteSpace, const QString& text,
                       bool removeQuotes, bool decode, QStringList& list);
void SplitQueryString(const QString& query, QStringList& list);
quint32 MakeLanguageId(quint32 primary, quint32 sub);
quint32 MakeLocaleId(quint32 language, quint32 sort);

// ---- Auth codes for the online service -------------------------------------------------
// Fifteen characters taken from the GUID text. The service recomputes the code from the
// picture's GUID, which is public: it proves nothing and is no secret.
QString GuidTextToAuthCode(const QString& guidText);
QString GuidToAuthCode(const TGUID& guid);
QString NewAuthCode();
