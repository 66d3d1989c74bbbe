/*
 * Checks that an exception crossing two function try blocks still reaches the caller and leaves an
 * entry from each in g_CallStack.
 */
#include <QtTest>
#include <stdexcept>

#include "core/CallStack.h"

namespace
{

void Inner()
try
{
    throw std::runtime_error("fault");
}
// The expected entry is this text, not the function's name.
MR_CALL_STACK("OptionSet::CreateXmlElement")

int Outer()
try
{
    Inner();
    return 1;
}
MR_CALL_STACK("OptionSet::SaveOptions")

} // namespace

class TestCallStack : public QObject
{
    Q_OBJECT

private slots:
    void exceptionCollectsEntriesInnermostFirst()
    {
        // Entries left in this global would break the exact comparison below.
        g_CallStack.clear();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Outer());
        QCOMPARE(g_CallStack.join("<-"), QString("OptionSet::CreateXmlElement<-OptionSet::SaveOptions"));
    }
};

QTEST_GUILESS_MAIN(TestCallStack)
#include "tst_callstack.moc"
