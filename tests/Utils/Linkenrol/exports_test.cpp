// The exported entry points: the plain ones without COM, the rundll forms
// through the rundll tool, the command line splitting, and two threads at once.
#include <dlfcn.h>

#include <cstring>
#include <thread>
#include "linkenrol_fixture.h"
#include "rundll_arguments.h"

namespace linkenrol_test {
namespace {

template <class F>
F Export(const char* name)
{
    void* so = dlopen(VG_LINKENROL_SO, RTLD_NOW);
    EXPECT_NE(nullptr, so) << dlerror();
    return so ? reinterpret_cast<F>(dlsym(so, name)) : nullptr;  // the library stays loaded
}

class ExportTest : public LinkenrolTest {
protected:
    void SetUp() override
    {
        LinkenrolTest::SetUp();
        registerSource_ = Export<LPFNVLREGISTERSOURCE>("VLRegisterSource");
        unregisterSource_ = Export<LPFNVLUNREGISTERSOURCE>("VLUnregisterSource");
        unregisterAll_ = Export<LPFNVLUNREGISTERALL>("VLUnregisterAll");
        ASSERT_TRUE(registerSource_ && unregisterSource_ && unregisterAll_);
    }

    LPFNVLREGISTERSOURCE registerSource_ = nullptr;
    LPFNVLUNREGISTERSOURCE unregisterSource_ = nullptr;
    LPFNVLUNREGISTERALL unregisterAll_ = nullptr;
};

TEST_F(ExportTest, PlainExportsWorkWithoutCom)
{
    // A thread that never initialises COM.
    std::thread([&] {
        EXPECT_EQ(S_OK, registerSource_("Cam 1", 0, "Renderer", 1, 0));
        EXPECT_EQ(S_OK, registerSource_("Mic", 1, nullptr, 1, 0));
        EXPECT_EQ(E_INVALIDARG, registerSource_(nullptr, 0, "Renderer", 1, 0));
        EXPECT_EQ(E_INVALIDARG, registerSource_("", 0, "Renderer", 1, 0));
        EXPECT_EQ(E_INVALIDARG, registerSource_("a\\b", 0, nullptr, 1, 0));
        EXPECT_EQ(E_INVALIDARG, unregisterSource_(nullptr, 0));
        EXPECT_EQ(VG_HR(0x80070002), unregisterSource_("Nobody", 0));
    }).join();
    EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103E-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                        "FriendlyName=Cam 1", "VLSinkForConnect=Renderer", "VLDirect=1", "VLShowPP=0",
                                        "AudioSource=0"}),
              ValueTexts(kVideoInstance + "\\Cam 1"));
    EXPECT_EQ(6u, ReadValues(kAudioInstance + "\\Mic").size());  // no sink
    std::thread([&] {
        EXPECT_EQ(S_OK, unregisterSource_("Cam 1", 0));
        EXPECT_EQ(S_OK, unregisterAll_());
    }).join();
    EXPECT_EQ((std::vector<std::string>{"Other Camera"}), SubKeys(kVideoInstance));
    EXPECT_EQ((std::vector<std::string>{"Other Microphone"}), SubKeys(kAudioInstance));
}

// rundll <so>,<entry> with the arguments given as separate words.
int Rundll(const std::string& entry, const std::string& arguments)
{
    return RunCommand(std::string(VG_RUNDLL) + " " + VG_LINKENROL_SO + "," + entry + " " + arguments + " 2>/dev/null");
}

TEST_F(LinkenrolTest, RundllToolCallsEachEntryPoint)
{
    ASSERT_EQ(0, Rundll("RunDLL_VLRegisterSource", "'Cam 1' 0 Renderer 1 0"));
    EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103E-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                        "FriendlyName=Cam 1", "VLSinkForConnect=Renderer", "VLDirect=1", "VLShowPP=0",
                                        "AudioSource=0"}),
              ValueTexts(kVideoInstance + "\\Cam 1"));
    // An empty argument stays a field of its own: the sink is empty.
    ASSERT_EQ(0, Rundll("RunDLL_VLRegisterSource", "'Mic one' 1 '' 1 1"));
    EXPECT_EQ((std::vector<std::string>{"CLSID={1CDE103D-926F-4D40-916D-193384E38535}", "FilterData=<104 bytes>",
                                        "FriendlyName=Mic one", "VLDirect=1", "VLShowPP=1", "AudioSource=1"}),
              ValueTexts(kAudioInstance + "\\Mic one"));
    // A library named relative to the working folder is loaded by its absolute path.
    std::string so = VG_LINKENROL_SO;
    std::string folder = so.substr(0, so.rfind('/'));
    std::string command = std::string("cd ") + folder + " && " + VG_RUNDLL + " ";
    command += so.substr(so.rfind('/') + 1) + ",RunDLL_VLRegisterSource Spare";
    ASSERT_EQ(0, RunCommand(command));

    ASSERT_EQ(0, Rundll("RunDLL_VLUnregisterSource", "'Cam 1' 0"));
    EXPECT_FALSE(KeyExists(kVideoInstance + "\\Cam 1"));
    EXPECT_TRUE(KeyExists(kVideoInstance + "\\Spare"));
    // A failing call is the entry point's business: the tool still exits 0.
    EXPECT_EQ(0, Rundll("RunDLL_VLUnregisterSource", "'Cam 1' 0"));

    ASSERT_EQ(0, Rundll("RunDLL_VLUnregisterAll", "ignored words"));
    EXPECT_EQ((std::vector<std::string>{"Other Camera"}), SubKeys(kVideoInstance));
    EXPECT_EQ((std::vector<std::string>{"Other Microphone"}), SubKeys(kAudioInstance));
}

TEST_F(LinkenrolTest, RundllToolErrors)
{
    const std::string tool = VG_RUNDLL;
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"", 2},
        {std::string(VG_LINKENROL_SO), 2},
        {std::string(VG_LINKENROL_SO) + ",", 2},
        {",RunDLL_VLUnregisterAll", 2},
        {"/nowhere/libNothing.so,RunDLL_VLUnregisterAll", 1},
        {std::string(VG_LINKENROL_SO) + ",NoSuchEntry", 1},
        {tool + ",main", 1},  // not a shared object
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status, RunCommand(tool + " " + c.arguments + " 2>/dev/null")) << c.arguments;
    EXPECT_EQ(0, RunCommand(tool + " " + VG_LINKENROL_SO + ",RunDLL_VLUnregisterAll"));  // without arguments
}

TEST(SplitRunDllArguments, Table)
{
    const std::string longLine(259, 'x');
    const struct {
        const char* line;
        HRESULT hr;
        const char* name;
        int audio;
        const char* sink;
        int direct;
        int showPP;
    } cases[] = {
        {"\"Cam 1\" 1 \"Renderer 2\" 0 0", S_OK, "Cam 1", 1, "Renderer 2", 0, 0},
        {"Cam 0 Renderer 1 1", S_OK, "Cam", 0, "Renderer", 1, 1},
        {"Cam", S_OK, "Cam", 0, "", 0, 0},
        {"\"Cam 1\"", S_OK, "Cam 1", 0, "", 0, 0},
        {"  Cam    1   Sink  ", S_OK, "Cam", 1, "Sink", 0, 0},
        {"'Cam \"x' 1 \"Sink's\" 1 0", S_OK, "Cam ", 1, "s", 1, 0},  // either kind closes a field, and a
                                                                     // quote inside a word starts a new one
        {"\"Cam 1' 1 'Sink\" 1 1", S_OK, "Cam 1", 1, "Sink", 1, 1},
        {"\"\" 1 '' 1", S_OK, "", 1, "", 1, 0},  // empty quoted fields count
        {"Cam x Sink 12abc -3", S_OK, "Cam", 0, "Sink", 12, -3},
        {"Cam 99999999999 S -99999999999", S_OK, "Cam", INT32_MAX, "S", INT32_MIN, 0},
        {"a b c d e f g", S_OK, "a", 0, "c", 0, 0},  // at most five fields
        {"\"Cam 1", S_OK, "", 0, "", 0, 0},          // an open quote never ends
        {"", S_OK, "", 0, "", 0, 0},
        {longLine.c_str(), S_OK, longLine.c_str(), 0, "", 0, 0},  // 259 characters fit
    };
    for (const auto& c : cases) {
        char name[linkenrol::kTextChars];
        char sink[linkenrol::kTextChars];
        int audio = -7, direct = -7, showPP = -7;
        ASSERT_EQ(c.hr, linkenrol::SplitRunDllArguments(c.line, name, &audio, sink, &direct, &showPP)) << c.line;
        EXPECT_STREQ(c.name, name) << c.line;
        EXPECT_EQ(c.audio, audio) << c.line;
        EXPECT_STREQ(c.sink, sink) << c.line;
        EXPECT_EQ(c.direct, direct) << c.line;
        EXPECT_EQ(c.showPP, showPP) << c.line;
    }
    // A sink that is not wanted; lines that do not fit are refused, not cut.
    char name[linkenrol::kTextChars] = "unchanged";
    int audio = 0, direct = 0, showPP = 0;
    EXPECT_EQ(S_OK, linkenrol::SplitRunDllArguments("Cam 1 Sink", name, &audio, nullptr, &direct, &showPP));
    EXPECT_STREQ("Cam", name);
    std::strcpy(name, "unchanged");
    EXPECT_EQ(E_INVALIDARG,
              linkenrol::SplitRunDllArguments((longLine + "x").c_str(), name, &audio, nullptr, &direct, &showPP));
    EXPECT_EQ(E_INVALIDARG, linkenrol::SplitRunDllArguments(nullptr, name, &audio, nullptr, &direct, &showPP));
    EXPECT_EQ(E_POINTER, linkenrol::SplitRunDllArguments("Cam", nullptr, &audio, nullptr, &direct, &showPP));
    EXPECT_STREQ("unchanged", name);
}

TEST_F(ExportTest, RundllLineTooLongRegistersNothing)
{
    auto entry = Export<LPFNRUNDLLENTRY>("RunDLL_VLRegisterSource");
    ASSERT_NE(nullptr, entry);
    std::string line = "Cam 0 " + std::string(260, 's');
    const auto before = SnapshotRegistry();
    entry(nullptr, nullptr, line.data(), 10);
    EXPECT_EQ(before, SnapshotRegistry());
}

// Two threads registering and removing devices at once, through the plain
// exports and through one shared object; both also write one common name.
TEST_F(ExportTest, ThreadsRegisterAndRemoveAtOnce)
{
    ComPtr<ILinkenrol> shared;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoLinkenrol, nullptr, CLSCTX_INPROC_SERVER, &shared));
    constexpr int kRounds = 20;
    auto work = [&](int thread) {
        for (int i = 0; i < kRounds; ++i) {
            std::string name = std::string("T") + std::to_string(thread) + "-" + std::to_string(i);
            LONG audio = (i + thread) % 2;
            if (thread == 0) {
                EXPECT_EQ(S_OK, registerSource_(name.c_str(), audio, "Sink", 1, 0));
            } else {
                CComBSTR bsName(name.c_str()), bsSink("Sink");
                EXPECT_EQ(S_OK, shared->RegisterVLSource(bsName, audio, bsSink, 1, 0));
            }
            CComBSTR common(u"Common");
            EXPECT_EQ(S_OK, shared->RegisterVLSource(common, 0, nullptr, thread, 0));
            if (i % 2 == 0) {
                EXPECT_EQ(S_OK, unregisterSource_(name.c_str(), audio));
            }
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();

    // Exactly the odd rounds are left, each complete; the common device too.
    for (int thread = 0; thread < 2; ++thread)
        for (int i = 0; i < kRounds; ++i) {
            std::string name = std::string("T") + std::to_string(thread) + "-" + std::to_string(i);
            const std::string& category = (i + thread) % 2 ? kAudioInstance : kVideoInstance;
            EXPECT_EQ(i % 2 ? 7u : 0u, ReadValues(category + "\\" + name).size()) << name;
        }
    EXPECT_EQ(6u, ReadValues(kVideoInstance + "\\Common").size());

    // UnregisterAll from one thread while the other registers: what is left
    // afterwards is either gone or complete.
    std::thread remover([&] { EXPECT_EQ(S_OK, unregisterAll_()); });
    std::thread adder([&] {
        // A device removed while it is written fails with ERROR_KEY_DELETED.
        for (int i = 0; i < kRounds; ++i) {
            HRESULT hr = registerSource_((std::string("Late-") + std::to_string(i)).c_str(), 0, nullptr, 1, 0);
            EXPECT_TRUE(hr == S_OK || hr == HRESULT_FROM_WIN32(ERROR_KEY_DELETED)) << std::hex << hr;
        }
    });
    remover.join();
    adder.join();
    for (const std::string& name : SubKeys(kVideoInstance))
        if (name != "Other Camera") {
            EXPECT_EQ(6u, ReadValues(kVideoInstance + "\\" + name).size()) << name;
        }
    EXPECT_EQ(S_OK, unregisterAll_());
    EXPECT_EQ((std::vector<std::string>{"Other Camera"}), SubKeys(kVideoInstance));
    EXPECT_EQ((std::vector<std::string>{"Other Microphone"}), SubKeys(kAudioInstance));
}

}  // namespace
}  // namespace linkenrol_test
