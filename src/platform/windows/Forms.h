#pragma once

#include "Markers.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

namespace windows {

class FormRegistry;

// A top-level window that exists at most once. Its life is handled by the
// FormRegistry: loading creates it and runs Form_Load; unloading runs
// Form_Unload, hides it and destroys it. While it exists its caption is
// published for FindWindowA, hidden or not.
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // Unloads this form (the same as FormRegistry::unload of its name).
    void Unload();
    bool isUnloading() const { return unloading_; }

    // Geometry in twips (1/1440 inch): position of the frame, size of the client area.
    void MoveTwips(double left, double top);
    void ResizeTwips(double width, double height);
    double LeftTwips() const;
    double TopTwips() const;
    double WidthTwips() const;
    double HeightTwips() const;
    // Places a child control by twips.
    static void PlaceTwips(QWidget* control, double left, double top, double width, double height);
    // Centres the window on the primary screen.
    void CenterOnScreen();

protected:
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    // Closing by the window's close control unloads the form, unless this says to hide it.
    virtual bool hidesOnClose() const { return false; }

    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool event(QEvent* event) override;

private:
    friend class FormRegistry;
    void publishCaption();

    std::unique_ptr<CaptionMarker> marker_;
    bool unloading_ = false;
};

class FormRegistry {
public:
    using Factory = std::function<Form*()>;

    static FormRegistry& instance();

    void registerForm(const QString& name, Factory factory);
    template <class T> void registerForm() {
        registerForm(QString::fromLatin1(T::staticMetaObject.className()), [] { return new T(); });
    }
    bool isRegistered(const QString& name) const;

    // The loaded form, or null.
    Form* find(const QString& name) const;
    bool isLoaded(const QString& name) const { return find(name) != nullptr; }
    // Loads the form if needed (running Form_Load) without showing it. Null when
    // no form of that name is registered.
    Form* load(const QString& name);
    // Loads if needed, shows modeless and brings it to the front.
    Form* open(const QString& name);
    // Loads if needed and shows modal; returns when it is closed.
    void showModal(const QString& name);
    // Runs Form_Unload, hides and destroys the form. Nothing when not loaded.
    void unload(const QString& name);
    // Unloads every loaded form (tests).
    void unloadAll();

    template <class T> T* find() const { return qobject_cast<T*>(find(nameOf<T>())); }
    template <class T> T* load() { return qobject_cast<T*>(load(nameOf<T>())); }
    template <class T> T* open() { return qobject_cast<T*>(open(nameOf<T>())); }
    template <class T> void unload() { unload(nameOf<T>()); }

private:
    template <class T> static QString nameOf() {
        return QString::fromLatin1(T::staticMetaObject.className());
    }

    QHash<QString, Factory> factories_;
    QHash<QString, QPointer<Form>> loaded_;
};

inline FormRegistry& Forms() {
    return FormRegistry::instance();
}

} // namespace windows
