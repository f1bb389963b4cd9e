#pragma once
// The persistent base of tracked objects, call stacks and records. Every class describes itself
// by one static class record (name, parent class, instance size, published properties and
// methods); debug reports and generic property access read objects through it by name.
//
// A subclass passes its record up through its constructors and describes its properties once:
//
//   class TAlbum : public TObjectBase {
//   public:
//       explicit TAlbum(const TCvClassInfo& cls = StaticClassInfo()) : TObjectBase(cls, "", nullptr) {}
//       static const TCvClassInfo& StaticClassInfo() {
//           static const TCvClassInfo info(TCvClassInfo::Of<TAlbum>{}, "TAlbum",
//           &TObjectBase::StaticClassInfo(),
//                                          {Published::Field<TAlbum>("Name", &TAlbum::Name),
//                                           Published::DateField<TAlbum>("Created", &TAlbum::Created)});
//           return info;
//       }
//       QString Name;
//       TDateTime Created = 0;
//   };
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

class TCvPersistent;

// Kinds of published properties, as the reports distinguish them.
enum TPropKind {
    pkInteger,
    pkChar,
    pkEnumeration,
    pkFloat,
    pkString,
    pkSet,
    pkClass,
    pkMethod,
    pkVariant,
    pkInterface,
    pkInt64,
    pkOther
};

// One published property. Values travel as QVariant: ordinals as int, Int64 as qint64, floats and
// dates as double, texts as QString, object references and events as void* (nullptr for none).
struct TPublishedProperty {
    QString Name;
    TPropKind Kind = pkOther;
    QString TypeName;      // "Integer", "Boolean", "TDateTime", "Double", "String", enum type name...
    QStringList EnumNames; // value names by ordinal, for enumerations
    std::function<QVariant(const TCvPersistent&)> Read;
    std::function<void(TCvPersistent&, const QVariant&)> Write; // empty when read-only

    bool IsReadOnly() const { return !Write; }
};

// The class record. Made once per class as a function-local static; never copied, so that its
// self-reference lets a memory probe recognise it.
class TCvClassInfo {
public:
    template <class C> struct Of {};

    template <class C>
    TCvClassInfo(Of<C>, const char* name, const TCvClassInfo* parent,
                 std::vector<TPublishedProperty> properties, QStringList methods = {})
        : TCvClassInfo(name, parent, sizeof(C), typeid(C), std::move(properties), std::move(methods)) {}

    TCvClassInfo(const TCvClassInfo&) = delete;
    TCvClassInfo& operator=(const TCvClassInfo&) = delete;

    const TCvClassInfo* const Self;
    const char* const Name;
    const TCvClassInfo* const Parent;
    const size_t InstanceSize;
    const std::type_info& TypeId;

    bool InheritsFrom(const TCvClassInfo& other) const;
    // Own and inherited published properties in name order (an own property hides an inherited one).
    const std::vector<const TPublishedProperty*>& Properties() const { return FAll; }
    // The first property whose name matches without regard to letter case, or nullptr.
    const TPublishedProperty* FindProperty(const QString& name) const;
    // Published methods of the class and its parents, found without regard to letter case.
    bool HasMethod(const QString& name) const;

private:
    TCvClassInfo(const char* name, const TCvClassInfo* parent, size_t size, const std::type_info& type,
                 std::vector<TPublishedProperty> properties, QStringList methods);
    std::vector<TPublishedProperty> FOwn;
    std::vector<const TPublishedProperty*> FAll;
    QStringList FMethods;
};

// Base of every class that publishes properties. Each subclass passes its own class record up
// through its constructors (the class is known from the first moment of construction).
class TCvPersistent {
public:
    explicit TCvPersistent(const TCvClassInfo& cls = StaticClassInfo());
    virtual ~TCvPersistent();
    TCvPersistent(const TCvPersistent&) = delete;
    TCvPersistent& operator=(const TCvPersistent&) = delete;

    static const TCvClassInfo& StaticClassInfo();

    const TCvClassInfo& ClassType() const { return *FClass; }
    QString ClassName() const { return QString::fromLatin1(FClass->Name); }
    bool InheritsFrom(const TCvClassInfo& cls) const { return FClass->InheritsFrom(cls); }
    // True when the class record passed up at construction is the object's own class.
    bool HasOwnClassInfo() const { return typeid(*this) == FClass->TypeId; }

    // Byte offset of the class reference inside the object, for probes of raw memory.
    static size_t ClassRefOffset();

private:
    const TCvClassInfo* FClass;
};

// The object a property value of kind pkClass refers to.
inline TCvPersistent* PropertyObject(const QVariant& value) {
    return static_cast<TCvPersistent*>(value.value<void*>());
}

// Builders for published-property tables.
namespace Published {

template <class T> struct Traits;
template <> struct Traits<QString> {
    static constexpr TPropKind Kind = pkString;
    static constexpr const char* Name = "String";
};
template <> struct Traits<bool> {
    static constexpr TPropKind Kind = pkEnumeration;
    static constexpr const char* Name = "Boolean";
};
template <> struct Traits<qint32> {
    static constexpr TPropKind Kind = pkInteger;
    static constexpr const char* Name = "Integer";
};
template <> struct Traits<quint32> {
    static constexpr TPropKind Kind = pkInteger;
    static constexpr const char* Name = "Cardinal";
};
template <> struct Traits<quint8> {
    static constexpr TPropKind Kind = pkInteger;
    static constexpr const char* Name = "Byte";
};
template <> struct Traits<qint64> {
    static constexpr TPropKind Kind = pkInt64;
    static constexpr const char* Name = "Int64";
};
template <> struct Traits<double> {
    static constexpr TPropKind Kind = pkFloat;
    static constexpr const char* Name = "Double";
};
template <> struct Traits<float> {
    static constexpr TPropKind Kind = pkFloat;
    static constexpr const char* Name = "Single";
};
template <> struct Traits<QChar> {
    static constexpr TPropKind Kind = pkChar;
    static constexpr const char* Name = "Char";
};

template <class T> QVariant ToVariant(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return QVariant(int(value));
    } else if constexpr (std::is_same_v<T, QChar>) {
        return QVariant(int(value.unicode()));
    } else if constexpr (std::is_integral_v<T> && sizeof(T) < 8) {
        return QVariant(int(value));
    } else {
        return QVariant::fromValue(value);
    }
}

template <class T> T FromVariant(const QVariant& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value.toInt() != 0;
    } else if constexpr (std::is_same_v<T, QChar>) {
        return QChar(char16_t(value.toInt()));
    } else {
        return value.value<T>();
    }
}

template <class T> TPublishedProperty Describe(const char* name) {
    TPublishedProperty p;
    p.Name = QString::fromLatin1(name);
    p.Kind = Traits<T>::Kind;
    p.TypeName = QString::fromLatin1(Traits<T>::Name);
    if constexpr (std::is_same_v<T, bool>) {
        p.EnumNames = {QStringLiteral("False"), QStringLiteral("True")};
    }
    return p;
}

// A data member, read and written directly.
template <class C, class T> TPublishedProperty Field(const char* name, T C::*member) {
    TPublishedProperty p = Describe<T>(name);
    p.Read = [member](const TCvPersistent& o) { return ToVariant<T>(static_cast<const C&>(o).*member); };
    p.Write = [member](TCvPersistent& o, const QVariant& v) {
        static_cast<C&>(o).*member = FromVariant<T>(v);
    };
    return p;
}

// A computed property with a getter and an optional setter.
template <class C, class G> TPublishedProperty Getter(const char* name, G (C::*getter)() const) {
    using T = std::decay_t<G>;
    TPublishedProperty p = Describe<T>(name);
    p.Read = [getter](const TCvPersistent& o) { return ToVariant<T>((static_cast<const C&>(o).*getter)()); };
    return p;
}

template <class C, class G, class S>
TPublishedProperty Property(const char* name, G (C::*getter)() const, void (C::*setter)(S)) {
    using T = std::decay_t<G>;
    TPublishedProperty p = Getter<C, G>(name, getter);
    p.Write = [setter](TCvPersistent& o, const QVariant& v) {
        (static_cast<C&>(o).*setter)(FromVariant<T>(v));
    };
    return p;
}

// A date-time (a double of days since 30 December 1899) kept in a data member.
template <class C> TPublishedProperty DateField(const char* name, double C::*member) {
    TPublishedProperty p = Field<C, double>(name, member);
    p.TypeName = QStringLiteral("TDateTime");
    return p;
}

// An enumeration kept in a data member; names are the value names by ordinal.
template <class C, class E>
TPublishedProperty EnumField(const char* name, E C::*member, const char* typeName, QStringList names) {
    TPublishedProperty p;
    p.Name = QString::fromLatin1(name);
    p.Kind = pkEnumeration;
    p.TypeName = QString::fromLatin1(typeName);
    p.EnumNames = std::move(names);
    p.Read = [member](const TCvPersistent& o) { return QVariant(int(static_cast<const C&>(o).*member)); };
    p.Write = [member](TCvPersistent& o, const QVariant& v) { static_cast<C&>(o).*member = E(v.toInt()); };
    return p;
}

// An object reference (not owned); the setter is optional.
template <class C, class P>
TPublishedProperty ObjectProperty(const char* name, P* (C::*getter)() const,
                                  void (C::*setter)(P*) = nullptr) {
    TPublishedProperty p;
    p.Name = QString::fromLatin1(name);
    p.Kind = pkClass;
    p.TypeName = QStringLiteral("TObject");
    p.Read = [getter](const TCvPersistent& o) {
        auto* value = (static_cast<const C&>(o).*getter)();
        return QVariant::fromValue(static_cast<void*>(const_cast<std::remove_const_t<P>*>(value)));
    };
    if (setter) {
        p.Write = [setter](TCvPersistent& o, const QVariant& v) {
            (static_cast<C&>(o).*setter)(static_cast<P*>(PropertyObject(v)));
        };
    }
    return p;
}

// An event (a std::function member); its value is the address of the handler slot, or nullptr
// while no handler is set.
template <class C, class F>
TPublishedProperty EventField(const char* name, F C::*member, const char* typeName) {
    TPublishedProperty p;
    p.Name = QString::fromLatin1(name);
    p.Kind = pkMethod;
    p.TypeName = QString::fromLatin1(typeName);
    p.Read = [member](const TCvPersistent& o) {
        const F& handler = static_cast<const C&>(o).*member;
        return QVariant::fromValue(handler ? static_cast<void*>(const_cast<F*>(&handler)) : nullptr);
    };
    return p;
}

} // namespace Published
