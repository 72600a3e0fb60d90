// The binary contract with the host: member layout, meta-objects, meta-cast,
// the single instance and the metadata block.
#include "itoolhost.h"
#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QMetaMethod>
#include <QPointer>
#include <QtTest>

#include <cstddef>

// Pins down what a separately built host relies on: where the members lie, what the meta-objects
// list, which names a cast accepts, and the bytes that describe the plugin. The two plugin entry
// points are declared by hand so that the tests can call them directly instead of loading a
// library. Most tests build their own TamselPlugin on the stack, while singleInstance goes through
// the entry point and deletes what it gets. Expected values are written out literally, so a change
// to a signature, a member or their order fails here.
extern "C" QObject *qt_plugin_instance();
extern "C" const char *qt_plugin_query_metadata();

namespace {

// Implements the interface without declaring it, as a foreign class would.
class UndeclaredPlugin : public IToolPlugin
{
    Q_OBJECT
public:
    bool init() override { return true; }
    void unInit() override {}
    void stop() override {}
    void start() override {}
    QWidget *createWidget() override { return nullptr; }
    QJsonObject data(QWidget *) override { return {}; }
    void closeWidget(QWidget *) override {}
    void setLocale(const QLocale &) override {}
    void recvData(QWidget *, const QJsonObject &) override {}
};

// A host channel that reports its own deletion through a flag kept outside it, since a deleted
// object can no longer be asked.
class TrackedHost : public IToolHost
{
public:
    // Writes through the pointer unconditionally, so alive must be set before the host is deleted.
    ~TrackedHost() override { *alive = false; }
    void request(const QJsonObject &, QJsonObject &) override {}
    bool *alive = nullptr;
};

// Measures from the first data member and not from the start of the object, which leaves the base
// class part out of the numbers. Taking the member by reference lets one template serve numbers,
// arrays and strings alike.
template<typename Member>
std::ptrdiff_t offsetOf(const IToolPlugin &plugin, const Member &member)
{
    return reinterpret_cast<const char *>(&member)
           - reinterpret_cast<const char *>(&plugin.m_nHostReserved1);
}

} // namespace

class tst_Contract : public QObject
{
    Q_OBJECT

private slots:
    void memberLayout();
    void constructionValues();
    void interfaceMetaObject();
    void pluginMetaObject();
    void metaCast_data();
    void metaCast();
    void interfaceIdentifierNeedsDeclaration();
    void slotsReachTheOperations();
    void singleInstance();
    void metadataBlock();
    void destructionLeavesHostAlone();
};

// The numbers include padding. The six bytes at 52 end at 58, and the next string begins at 64
// where pointers take eight bytes, or at 60 where they take four.
void tst_Contract::memberLayout()
{
    TamselPlugin plugin;
    // Offsets from the first member, as a host built with its own copy of the header sees them.
    const bool wide = sizeof(void *) == 8;
    // Only one offset uses this size; the title after it has a fixed number, so the layout holds
    // only while a string is as large as a pointer: 80 + 8 + 8 = 96, or 68 + 4 + 4 = 76.
    const std::ptrdiff_t str = sizeof(QString);

    QCOMPARE(offsetOf(plugin, plugin.m_arrHostReserved2), 4);
    QCOMPARE(offsetOf(plugin, plugin.m_fLeft), 8);
    QCOMPARE(offsetOf(plugin, plugin.m_fTop), 12);
    QCOMPARE(offsetOf(plugin, plugin.m_nZOrder), 16);
    QCOMPARE(offsetOf(plugin, plugin.m_arrHostReserved6), 20);
    QCOMPARE(offsetOf(plugin, plugin.m_fWidth), 24);
    QCOMPARE(offsetOf(plugin, plugin.m_fHeight), 28);
    QCOMPARE(offsetOf(plugin, plugin.m_fMinWidth), 32);
    QCOMPARE(offsetOf(plugin, plugin.m_fMinHeight), 36);
    QCOMPARE(offsetOf(plugin, plugin.m_fMaxWidth), 40);
    QCOMPARE(offsetOf(plugin, plugin.m_fMaxHeight), 44);
    QCOMPARE(offsetOf(plugin, plugin.m_arrHostReserved13), 48);
    QCOMPARE(offsetOf(plugin, plugin.m_bStarted), 51);
    QCOMPARE(offsetOf(plugin, plugin.m_arrHostReserved15), 52);
    QCOMPARE(offsetOf(plugin, plugin.m_strLayer), wide ? 64 : 60);
    QCOMPARE(offsetOf(plugin, plugin.m_arrHostReserved17), wide ? 72 : 64);
    QCOMPARE(offsetOf(plugin, plugin.m_strHostReserved18), wide ? 80 : 68);
    QCOMPARE(offsetOf(plugin, plugin.m_strHostReserved19), wide ? 80 + str : 68 + str);
    QCOMPARE(offsetOf(plugin, plugin.m_strTitle), wide ? 96 : 76);
    QCOMPARE(offsetOf(plugin, plugin.m_strHostReserved21), wide ? 104 : 80);
    QCOMPARE(offsetOf(plugin, plugin.m_strHostReserved22), wide ? 112 : 84);
    QCOMPARE(offsetOf(plugin, plugin.m_pHost), wide ? 120 : 88);

    // Offsets alone would not notice a member that shrank into its padding, so sizes are checked
    // as well.
    QCOMPARE(sizeof(plugin.m_nHostReserved1), std::size_t(4));
    QCOMPARE(sizeof(plugin.m_arrHostReserved2), std::size_t(4));
    QCOMPARE(sizeof(plugin.m_fLeft), std::size_t(4));
    QCOMPARE(sizeof(plugin.m_nZOrder), std::size_t(4));
    QCOMPARE(sizeof(plugin.m_arrHostReserved13), std::size_t(3));
    // The flag fills the single byte between the three-byte array that ends at 51 and the array at
    // 52.
    QCOMPARE(sizeof(plugin.m_bStarted), std::size_t(1));
    QCOMPARE(sizeof(plugin.m_arrHostReserved15), std::size_t(6));
    QCOMPARE(sizeof(plugin.m_arrHostReserved17), std::size_t(3));
    QCOMPARE(sizeof(plugin.m_pHost), sizeof(void *));
}

void tst_Contract::constructionValues()
{
    TamselPlugin plugin;
    const IToolPlugin &p = plugin;
    // The one member checked here that does not start as zero, false or null.
    QCOMPARE(p.m_nHostReserved1, 1);
    for (const float value : {p.m_fLeft, p.m_fTop, p.m_fWidth, p.m_fHeight, p.m_fMinWidth,
                              p.m_fMinHeight, p.m_fMaxWidth, p.m_fMaxHeight})
        QCOMPARE(value, 0.0f);
    QCOMPARE(p.m_nZOrder, 0);
    QCOMPARE(p.m_bStarted, false);
    // The length is given because the bytes are zeros, which would end a plain C string at once.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.m_arrHostReserved2), 4), QByteArray(4, 0));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.m_arrHostReserved6), 4), QByteArray(4, 0));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.m_arrHostReserved13), 3), QByteArray(3, 0));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.m_arrHostReserved15), 6), QByteArray(6, 0));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.m_arrHostReserved17), 3), QByteArray(3, 0));
    // isNull is stricter than isEmpty: a string that was assigned an empty text would fail.
    for (const QString *text : {&p.m_strLayer, &p.m_strHostReserved18, &p.m_strHostReserved19,
                                &p.m_strTitle, &p.m_strHostReserved21, &p.m_strHostReserved22})
        QVERIFY(text->isNull());
    QCOMPARE(p.m_pHost, nullptr);
    QCOMPARE(plugin.parent(), nullptr);
}

void tst_Contract::interfaceMetaObject()
{
    const QMetaObject &meta = IToolPlugin::staticMetaObject;
    QCOMPARE(meta.className(), "IToolPlugin");
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);

    QStringList methods;
    // Starting at methodOffset skips what is inherited from QObject and leaves the interface's own
    // entries.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        QCOMPARE(meta.method(i).methodType(), QMetaMethod::Signal);
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    }
    // The order counts as well as the spelling, since Qt numbers signals by their place in the
    // class. The spellings are part of the contract too, because a connection made by name looks
    // for exactly this text.
    QCOMPARE(methods, QStringList({"stoped()", "started(QWidget*)", "actived(QWidget*)",
                                   "widgetShowed(QWidget*)", "tipsShowed(QString)",
                                   "widgetVisibled(QWidget*,bool)",
                                   "dataSended(QWidget*,QJsonObject)",
                                   "dataRequested(QWidget*,QJsonObject)"}));
    // Index 5 within the class is the sixth signal, widgetVisibled.
    QCOMPARE(meta.method(meta.methodOffset() + 5).parameterNames(),
             QList<QByteArray>({"pWidget", "visiable"}));
    // The offset is the number of inherited entries, so an equal count means the class adds none.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
    QCOMPARE(meta.constructorCount(), 0);
    // The interface's operations are plain virtual functions and cannot be invoked by name through
    // its own meta-object; the plugin class lists them as slots.
    QCOMPARE(meta.indexOfMethod("init()"), -1);
    QCOMPARE(meta.indexOfMethod("recvData(QWidget*,QJsonObject)"), -1);
}

void tst_Contract::pluginMetaObject()
{
    const QMetaObject &meta = TamselPlugin::staticMetaObject;
    QCOMPARE(meta.className(), "TamselPlugin");
    QCOMPARE(meta.superClass(), &IToolPlugin::staticMetaObject);

    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Public);
        // A method signature leaves out the return type, so it is put in front to have it compared
        // too.
        methods << QString::fromLatin1(method.typeName()) + ' '
                       + QString::fromLatin1(method.methodSignature());
    }
    // The meta-object stores normalised types, which is why a const reference to QLocale reads as
    // plain QLocale.
    QCOMPARE(methods, QStringList({"bool init()", "void unInit()", "void stop()", "void start()",
                                   "QWidget* createWidget()", "QJsonObject data(QWidget*)",
                                   "void closeWidget(QWidget*)", "void setLocale(QLocale)",
                                   "void recvData(QWidget*,QJsonObject)"}));
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
    QCOMPARE(meta.constructorCount(), 0);
}

void tst_Contract::metaCast_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("yieldsObject");

    QTest::newRow("class name") << QByteArray("TamselPlugin") << true;
    // The identifier is no class name; it is accepted because the plugin declares the interface to
    // the meta-object system.
    QTest::newRow("interface identifier") << QByteArray(IToolPlugin_iid) << true;
    QTest::newRow("interface class") << QByteArray("IToolPlugin") << true;
    QTest::newRow("QObject") << QByteArray("QObject") << true;
    // Names are matched exactly, so a difference in case alone yields null.
    QTest::newRow("class name in lower case") << QByteArray("tamselplugin") << false;
    QTest::newRow("identifier in lower case") << QByteArray("zkquorvia_itoolplugin_iid") << false;
    QTest::newRow("other name") << QByteArray("QWidget") << false;
    QTest::newRow("empty name") << QByteArray("") << false;
}

void tst_Contract::metaCast()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, yieldsObject);

    TamselPlugin plugin;
    void *cast = plugin.qt_metacast(name.constData());
    if (!yieldsObject) {
        QCOMPARE(cast, nullptr);
    } else if (name == IToolPlugin_iid || name == "IToolPlugin") {
        // The result is an untyped pointer that the caller casts straight back, so it has to be
        // the address of the very type that was asked for.
        QCOMPARE(cast, static_cast<void *>(static_cast<IToolPlugin *>(&plugin)));
    } else {
        QCOMPARE(cast, static_cast<void *>(&plugin));
    }
    QCOMPARE(plugin.qt_metacast(nullptr), nullptr);
}

// Inheriting the interface is enough for a cast by class name, but the identifier is known only to
// a class that declares it.
void tst_Contract::interfaceIdentifierNeedsDeclaration()
{
    UndeclaredPlugin foreign;
    QCOMPARE(foreign.qt_metacast(IToolPlugin_iid), nullptr);
    QCOMPARE(foreign.qt_metacast("IToolPlugin"), static_cast<void *>(&foreign));
    // For a declared interface qobject_cast asks by identifier, so it fails here although the
    // object does derive from the interface.
    QCOMPARE(qobject_cast<IToolPlugin *>(static_cast<QObject *>(&foreign)), nullptr);

    TamselPlugin plugin;
    QCOMPARE(qobject_cast<IToolPlugin *>(static_cast<QObject *>(&plugin)), &plugin);
}

void tst_Contract::slotsReachTheOperations()
{
    TamselPlugin plugin;
    bool result = false;
    // A return value can be collected because the object lives in this thread and the call is made
    // directly.
    QVERIFY(QMetaObject::invokeMethod(&plugin, "init", Q_RETURN_ARG(bool, result)));
    QVERIFY(result);

    // A window made through the meta-object is the same kind as one made through the interface.
    QWidget *byName = nullptr;
    QVERIFY(QMetaObject::invokeMethod(&plugin, "createWidget", Q_RETURN_ARG(QWidget *, byName)));
    QWidget *direct = static_cast<IToolPlugin &>(plugin).createWidget();
    QCOMPARE(byName->metaObject(), direct->metaObject());
    // Without a parent nobody else deletes the window, so the test does so itself.
    QCOMPARE(byName->parent(), nullptr);
    delete byName;
    delete direct;
}

void tst_Contract::singleInstance()
{
    QPointer<QObject> first = qt_plugin_instance();
    QVERIFY(first);
    QCOMPARE(qt_plugin_instance(), first.data());
    QCOMPARE(first->metaObject()->className(), "TamselPlugin");

    auto *plugin = qobject_cast<IToolPlugin *>(first.data());
    // Marks the first instance, so that reused state would show in the second.
    plugin->m_fLeft = 12;
    plugin->m_strTitle = QStringLiteral("left over");
    delete first.data();
    QVERIFY(first.isNull());

    // Once the instance has been deleted, the entry point builds a new one and does not return the
    // dead pointer.
    QObject *second = qt_plugin_instance();
    QVERIFY(second);
    auto *fresh = qobject_cast<IToolPlugin *>(second);
    QCOMPARE(fresh->m_fLeft, 0.0f);
    QVERIFY(fresh->m_strTitle.isNull());
    QCOMPARE(qt_plugin_instance(), second);
    delete second;
}

void tst_Contract::metadataBlock()
{
    const char *block = qt_plugin_query_metadata();
    QVERIFY(block);
#ifdef QT_NO_DEBUG
    // This byte of the header differs between release and debug builds of Qt.
    const char requirements = 0;
#else
    const char requirements = 1;
#endif
    QByteArray expected("QTMETADATA !");
    expected += char(0);
    // The version comes from the Qt headers used for this build, so the expectation moves with
    // them.
    expected += char(QT_VERSION_MAJOR);
    expected += char(QT_VERSION_MINOR);
    expected += requirements;
    expected += char(0xbf);
    expected += char(0x02);
    // The byte 0x19 is 25, the number of characters in the identifier after it, so a longer or
    // shorter identifier needs another value here.
    expected += "\x78\x19" "ZKQuorvia_IToolPlugin_IID";
    expected += char(0x03);
    expected += "\x6c" "TamselPlugin";
    expected += char(0xff);
    // Reads as many bytes as are expected and no more, so anything after them is not compared.
    // Hexadecimal text keeps a mismatch readable.
    QCOMPARE(QByteArray(block, expected.size()).toHex(' '), expected.toHex(' '));
}

void tst_Contract::destructionLeavesHostAlone()
{
    bool hostAlive = true;
    auto *host = new TrackedHost;
    host->alive = &hostAlive;
    auto *plugin = new TamselPlugin;
    plugin->m_pHost = host;
    QPointer<QWidget> window = plugin->createWidget();
    auto *view = qobject_cast<PluginWebView *>(window.data());
    QSignalSpy calls(view, &PluginWebView::sig_invoked);
    delete plugin;
    // The window and the host channel both outlive the plugin, and the page handlers end with it.
    QVERIFY(hostAlive);
    QVERIFY(window);
    // The signals are emitted with no plugin left to receive them; a handler that had survived
    // would make a page call or schedule the window's deletion.
    emit view->sig_ready(QJsonObject());
    emit view->sig_business("onSomethingRemoved", QJsonObject(), QString());
    // Forces such a scheduled deletion to happen now, so that the next check would notice it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QCOMPARE(calls.count(), 0);
    delete window.data();
    delete host;
    // Shows that the flag does turn false on deletion, which gives the earlier check its meaning.
    QVERIFY(!hostAlive);
}

QTEST_MAIN(tst_Contract)
#include "tst_contract.moc"
