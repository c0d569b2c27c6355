#pragma once

// A menu item that carries the object it stands for (its represented object): a
// Connections item its connection, a favourite's number item the contact copy with that
// number selected. The item shares the object; the menu that owns the item owns it.
// Its title is shown as given (menuItemTitle()).

#include <QAction>
#include <QString>

#include <memory>

// A text of the data (a name, a number) as an item's title: a bare "&" would mark the next
// letter as the item's mnemonic and not show.
inline QString menuItemTitle(const QString& text)
{
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

template <class T>
class RepresentedMenuItem final : public QAction {
public:
    RepresentedMenuItem(const QString& title, std::shared_ptr<T> object, QObject* parent)
        : QAction(menuItemTitle(title), parent),
          m_object(std::move(object))
    {}

    const std::shared_ptr<T>& representedObject() const { return m_object; }

    // The object of `item` when it is an item of this kind; null otherwise.
    static std::shared_ptr<T> representedObjectOf(const QAction* item)
    {
        const auto* represented = dynamic_cast<const RepresentedMenuItem*>(item);
        return represented ? represented->m_object : nullptr;
    }

private:
    std::shared_ptr<T> m_object;
};
