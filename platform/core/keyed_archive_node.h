#pragma once

#include "core/value.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace velmor {

// What one reference of a keyed archive holds, in either direction: "$null", a value
// stored inline (a string, data or a number), an object, or an array or dictionary of
// further references. The archiver's items and the unarchiver's results are both such a
// tree (`Node` is the class that derives from this one); they differ in how they hold an
// object (`ObjectRef`) and in the reader's Invalid references. Copies share their
// elements and entries, so a node copies in constant time.
template <class Node, class ObjectRef>
class KeyedArchiveNode {
public:
    enum class Kind {
        Null,    // "$null", or no value under the key
        Invalid, // a reference that could not be read (made by the reader only)
        Value,   // a string, data or number
        Object,  // a coded object
        Array,
        Dictionary, // string keys only
    };

protected:
    KeyedArchiveNode() = default;

    // A null value makes a Null node; a null object too.
    static Node withValue(velmor::Value v)
    {
        Node node;
        node.m_kind = v.isNull() ? Kind::Null : Kind::Value;
        node.m_value = std::move(v);
        return node;
    }
    static Node withObject(ObjectRef object)
    {
        Node node;
        if (object) {
            node.m_kind = Kind::Object;
            node.m_object = std::move(object);
        }
        return node;
    }
    static Node withElements(QList<Node> elements)
    {
        Node node;
        node.m_kind = Kind::Array;
        node.m_children = std::make_shared<const Children>(Children{std::move(elements), {}});
        return node;
    }
    static Node withEntries(QList<std::pair<QString, Node>> entries)
    {
        Node node;
        node.m_kind = Kind::Dictionary;
        node.m_children = std::make_shared<const Children>(Children{{}, std::move(entries)});
        return node;
    }

    Kind kind() const { return m_kind; }
    const velmor::Value& value() const { return m_value; } // Kind::Value; a null value otherwise
    const ObjectRef& object() const { return m_object; }
    // The elements of an Array, the entries of a Dictionary in their stored order; empty
    // for other kinds.
    const QList<Node>& elements() const
    {
        static const QList<Node> none;
        return m_children ? m_children->elements : none;
    }
    const QList<std::pair<QString, Node>>& entries() const
    {
        static const QList<std::pair<QString, Node>> none;
        return m_children ? m_children->entries : none;
    }

    Kind m_kind = Kind::Null;

private:
    struct Children {
        QList<Node> elements;
        QList<std::pair<QString, Node>> entries;
    };

    velmor::Value m_value;
    ObjectRef m_object{};
    std::shared_ptr<const Children> m_children;
};

} // namespace velmor
