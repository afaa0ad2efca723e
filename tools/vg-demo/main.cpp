// vg-demo: the toolkit's own filters, created by class id from the registry,
// connected in a graph and run for a fixed number of frames:
//
//   Picfount (still picture) -> Cadencer (frame rate) -> Forkwise (smart tee)
//     Capture -> Snapcatch (logo overlay) -> bitmap writer
//     Preview -> Haltgate (pause filter) -> preview counter
//
// Every captured frame is saved as a bitmap; the run ends with a summary.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Cadencer/cadencer_iface.h"
#include "Forkwise/forkwise_iface.h"
#include "Haltgate/haltgate_iface.h"
#include "Picfount/picfount_iface.h"
#include "Snapcatch/snapcatch_iface.h"
#include "bitmap_file.h"
#include "demo_sink.h"
#include "describe.h"
#include "framework/frame_duration.h"
#include "options.h"
#include "output_folder.h"
#include "overlay.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/graph.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "retiming.h"

namespace {

// The source's fixed output size; the read-back check expects every bitmap at exactly this size.
constexpr int kWidth = 320, kHeight = 240;
// The source's frame time is llround(1e7/25) = 400000 in 100 ns units, and it drives both seeking
// and the retiming plan.
constexpr double kSourceRate = 25.0;
constexpr POINT kLogoPosition = {8, 8};

// Role names the filter in messages and is its fallback display name; library appears only in the
// registration hints.
struct FilterClass {
    const CLSID* clsid;
    const char* role;
    const char* library;
};
const FilterClass kSource = {&CLSID_CoPicfount, "still-picture source", "libPicfount.so"};
const FilterClass kRateConverter = {&CLSID_CoFrameRate, "frame rate converter", "libCadencer.so"};
const FilterClass kTee = {&forkwise::CLSID_CoForkwise, "smart tee", "libForkwise.so"};
const FilterClass kGrabber = {&CLSID_CoSnapcatch, "grabber", "libSnapcatch.so"};
const FilterClass kPause = {&CLSID_CoHaltgate, "pause filter", "libHaltgate.so"};

// Returns exit code 1, so callers can write return Fail(...).
int Fail(const std::string& message)
{
    std::fprintf(stderr, "vg-demo: %s\n", message.c_str());
    return 1;
}

// The registered name of a class (the default value of its CLSID key).
std::u16string RegisteredName(const CLSID& clsid)
{
    WCHAR text[40];
    StringFromGUID2(clsid, text, 40);
    std::u16string path = u"CLSID\\" + std::u16string(text);
    WCHAR name[256] = {0};
    // One WCHAR is kept out of cb so the zero-filled last element still terminates the name if the
    // value fills the buffer. A missing key, a failed read or a non-string value all give an empty
    // name.
    DWORD cb = sizeof(name) - sizeof(WCHAR), type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"";
    LONG e = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(name), &cb);
    RegCloseKey(key);
    if (e != ERROR_SUCCESS || type != REG_SZ)
        return u"";
    return name;
}

// A filter of the toolkit by class id, with the interface T, and the name it
// is registered under.
template <class T>
bool CreateFilter(const FilterClass& cls, T** out, std::u16string* name, std::string* error)
{
    // The requested interface T goes straight into *out, and each HRESULT the demo expects adds
    // its own hint to the error.
    HRESULT hr =
        CoCreateInstance(*cls.clsid, nullptr, CLSCTX_INPROC_SERVER, VG_UUIDOF(T), reinterpret_cast<void**>(out));
    if (FAILED(hr)) {
        *error =
            std::string("the ") + cls.role + " " + GuidString(*cls.clsid) + " cannot be created: " + HresultText(hr);
        if (hr == REGDB_E_CLASSNOTREG)
            *error += std::string("; it is not registered: register ") + cls.library +
                      " with `regsvr` (bash scripts/run.sh registers every filter)";
        else if (hr == CO_E_DLLNOTFOUND || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
            *error += std::string("; the registry names a ") + cls.library + " that cannot be loaded";
        else if (hr == E_NOINTERFACE)
            *error += "; the registered class is not the expected filter";
        return false;
    }
    *name = RegisteredName(*cls.clsid);
    // Falls back to the role, so graph and summary lines never show an empty name.
    if (name->empty())
        *name = std::u16string(cls.role, cls.role + std::strlen(cls.role));
    return true;
}

ComPtr<IBaseFilter> BaseOf(IUnknown* unk)
{
    ComPtr<IBaseFilter> base;
    // The result is null when the object lacks IBaseFilter, which the AddFilter loop reports.
    unk->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
    return base;
}

// The pin called `id`, or the first pin of the direction when id is null.
ComPtr<IPin> FindPin(IBaseFilter* filter, const WCHAR* id, PIN_DIRECTION direction)
{
    ComPtr<IPin> pin;
    // When an id is given, FindPin's result counts alone and the direction is not checked.
    if (id) {
        filter->FindPin(id, &pin);
        return pin;
    }
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction)
            return pin;
    }
    return nullptr;
}

bool Connect(IFilterGraph2* graph, IBaseFilter* from, const WCHAR* outId, IBaseFilter* to, const WCHAR* inId,
             std::string* error)
{
    ComPtr<IPin> out = FindPin(from, outId, PINDIR_OUTPUT);
    ComPtr<IPin> in = FindPin(to, inId, PINDIR_INPUT);
    // The filter names are only wanted for the message, and each graph reference QueryFilterInfo
    // adds is released.
    FILTER_INFO a, b;
    from->QueryFilterInfo(&a);
    to->QueryFilterInfo(&b);
    if (a.pGraph)
        a.pGraph->Release();
    if (b.pGraph)
        b.pGraph->Release();
    std::string what = Narrow(a.achName) + " -> " + Narrow(b.achName);
    if (!out || !in) {
        *error = "cannot connect " + what + ": a pin is missing";
        return false;
    }
    // A null media type leaves the two pins to agree on a type; ConnectDirect inserts no other
    // filter.
    HRESULT hr = graph->ConnectDirect(out, in, nullptr);
    if (FAILED(hr)) {
        *error = "cannot connect " + what + ": " + HresultText(hr);
        return false;
    }
    return true;
}

bool IsPictureName(const std::string& name)
{
    // The empty string is in the list, so an empty part of a picture list is not treated as a
    // file. Comparison ignores case.
    static const char* builtins[] = {"",      "bars", "bars75", "bars100", "barsHD", "barsSD",     "red",
                                     "green", "blue", "white",  "black",   "none",   "transparent"};
    for (const char* b : builtins)
        if (strcasecmp(b, name.c_str()) == 0)
            return false;
    return true;
}

// Empty parts are kept: "a||b" gives a, "" and b, and "" gives one empty part.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// What the source's error object says about its last failure of iid, or ""
// when it gives none.
std::string ErrorObjectText(IUnknown* source, REFIID iid)
{
    ComPtr<ISupportErrorInfo> support;
    ComPtr<IErrorInfo> info;
    BSTR text = nullptr;
    // GetErrorInfo takes the calling thread's error object, which is why SetPicture calls this on
    // its loading thread, right after the failure.
    if (FAILED(source->QueryInterface(&support)) || support->InterfaceSupportsErrorInfo(iid) != S_OK ||
        GetErrorInfo(0, &info) != S_OK || FAILED(info->GetDescription(&text)))
        return {};
    std::string narrow = Narrow(text);
    SysFreeString(text);
    return narrow;
}

// Gives the source its picture on a thread of its own; meanwhile, on a
// terminal, a line tells what loads and for how long. The load's seconds
// are added to *seconds; on failure *why (when given) gets what the source's
// error object says, which belongs to the loading thread.
HRESULT SetPicture(IPicfount* source, const std::string& text, const std::string& what, double* seconds,
                   std::string* why)
{
    const auto start = std::chrono::steady_clock::now();
    // Text is captured by reference; load.get() below waits for the thread, so text outlives it.
    // The new thread initialises COM for itself.
    std::future<HRESULT> load = std::async(std::launch::async, [source, &text, why]() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CComBSTR name(text.c_str());
        HRESULT hr = source->SetPicture(name);
        if (FAILED(hr) && why)
            *why = ErrorObjectText(source, IID_IPicfount);
        CoUninitialize();
        return hr;
    });
    // Progress shows only on a terminal: every 100 ms the same line is redrawn with \r, and it
    // ends with a newline once the load is done.
    const bool tty = isatty(STDOUT_FILENO);
    auto elapsed = [&start]() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (bool done = false; !done;) {
        done = load.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
        if (tty) {
            std::printf("\rloading %s: %.1f s%s", what.c_str(), elapsed(), done ? "\n" : "");
            std::fflush(stdout);
        }
    }
    *seconds += elapsed();
    return load.get();
}

// A picture file named with its size: "the picture meadow.png (3.2 kB)".
std::string PictureFileText(const std::string& path)
{
    struct stat st;
    std::string text = "the picture " + path;
    // The size is left out when stat fails.
    if (stat(path.c_str(), &st) == 0)
        text += " (" + ByteText(static_cast<uint64_t>(st.st_size)) + ")";
    return text;
}

// The picture files the text names (not the built-in pictures, colours,
// folders or wildcards): each must exist. False with a message otherwise.
bool FindPictureFiles(const std::string& text, std::vector<std::string>* files, std::string* error)
{
    for (const std::string& name : Split(text, '|')) {
        // Built-in names and wildcard patterns are left to the source; a missing name fails the
        // run before any filter is made.
        if (!IsPictureName(name) || name.find_first_of("*?") != std::string::npos)
            continue;
        struct stat st;
        if (stat(name.c_str(), &st) != 0) {
            *error = "the picture " + name + " does not exist";
            return false;
        }
        // Folders are skipped here but still reach the source inside the full text.
        if (S_ISDIR(st.st_mode))
            continue;
        // A FIFO or a device is not read: opening one can wait for ever.
        if (!S_ISREG(st.st_mode)) {
            *error = "the picture " + name + " is " + VgFileKindText(VgFileKindOf(name)) + ", not a regular file";
            return false;
        }
        files->push_back(name);
    }
    return true;
}

// Gives the source its picture: each file is tried alone first, so a file
// that cannot be read is named, with what the source found. The seconds the
// loads take are added to *seconds.
bool ChoosePicture(IPicfount* source, const std::string& text, const std::vector<std::string>& files, double* seconds,
                   std::string* error)
{
    // Each file is loaded alone first so a failure can name the exact file. These trial loads also
    // add to *seconds.
    for (const std::string& name : files) {
        std::string why;
        if (HRESULT hr = SetPicture(source, name, PictureFileText(name), seconds, &why); FAILED(hr)) {
            *error = "the picture " + name + " cannot be read (" + (why.empty() ? "damaged, or not a picture" : why) +
                     "): " + HresultText(hr);
            return false;
        }
    }
    // A single file is in place already.
    if (files.size() == 1 && files[0] == text)
        return true;
    if (HRESULT hr = SetPicture(source, text, "'" + text + "'", seconds, nullptr); FAILED(hr)) {
        *error = "the source refuses the picture '" + text + "': " + HresultText(hr);
        // The source reads "folder/a.png|red" as a pattern in that folder
        // when the text's last part has no folder of its own.
        if (text.find('|') != std::string::npos && text.find('/') != std::string::npos) {
            // Example: "pics/a.png|red" is reordered to "red|pics/a.png".
            std::string names, paths;
            for (const std::string& part : Split(text, '|'))
                (part.find('/') == std::string::npos ? names : paths) += part + "|";
            std::string reordered = names + paths;
            reordered.pop_back();
            // No hint is given when the list is already in that order.
            if (reordered != text)
                *error +=
                    " (in a list, name the colours and built-in pictures before the files: \"" + reordered + "\")";
        }
        return false;
    }
    return true;
}

// The output frame duration the converter keeps for a rate.
double ConverterDuration(double rate)
{
    // The frame time is snapped by SnapFrameDuration, then held to at least 1/120 s (83333.3) and
    // at most 1.2e8, which is 12 s. A snapped value of zero or less passes through unchanged.
    REFERENCE_TIME d = std::llround(1e7 / rate);
    double snapped = SnapFrameDuration(&d);
    if (snapped > 0 && snapped < 83333.0)
        return 10000000.0 / 120;
    return snapped > 1.2e8 ? 1.2e8 : snapped;
}

// What the bitmap writer does with each captured frame: the grabber turns
// the frame it just delivered into a bitmap, saved as frame-NNNN.bmp.
class CFrameWriter {
public:
    CFrameWriter(ISnapcatch* grabber, std::string dir) : m_grabber(grabber), m_dir(std::move(dir)) {}

    // Runs on the streaming thread for each sample that reaches the writer sink. It returns S_OK
    // even when saving fails, so the stream never stops for that reason, and the first error is
    // kept for the summary.
    HRESULT Write(IMediaSample*)
    {
        char file[32];
        // Numbered by the paths so far, so the sixth frame becomes frame-0005.bmp.
        std::snprintf(file, sizeof(file), "frame-%04zu.bmp", m_paths.size());
        std::string path = m_dir + "/" + file;
        LONG handle = 0;
        HRESULT hr = m_grabber->CaptureVideoFrame(&handle, 0);
        std::string error;
        std::lock_guard<std::mutex> lock(m_lock);
        if (FAILED(hr))
            error = "the grabber cannot capture the frame: " + HresultText(hr);
        else if (!SaveBitmapFile(LongToHandle<HBITMAP>(handle), path, &error))
            error = "frame " + std::to_string(m_paths.size()) + ": " + error;
        // The bitmap is deleted whether or not the save succeeded.
        if (handle)
            DeleteObject(LongToHandle<HBITMAP>(handle));
        if (!error.empty() && m_error.empty())
            m_error = error;
        // The path is recorded even when saving failed, so numbering stays in step with delivered
        // frames and the read-back finds the gap.
        m_paths.push_back(path);
        return S_OK;
    }

    // Copies under the lock because Write runs on the streaming thread.
    std::vector<std::string> Paths()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_paths;
    }
    std::string Error()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_error;
    }

private:
    ISnapcatch* m_grabber;
    std::string m_dir;
    std::mutex m_lock;
    std::vector<std::string> m_paths;
    std::string m_error;
};

// Checks the options and disk room before making any filter, applies settings before connecting,
// and limits the source through seeking before Run. It returns 0 only when the stream ended, every
// bitmap was saved and read back at 320x240, and the counts match the retiming plan.
int Run(const DemoOptions& opt, const std::string& dataDir)
{
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    std::vector<std::string> pictureFiles;
    if (!FindPictureFiles(opt.picture, &pictureFiles, &error))
        return Fail(error);

    // ---- the bitmaps the run writes, and room for them
    const LONGLONG frameTime = std::llround(1e7 / kSourceRate);
    // The expected bitmap count is opt.frames source frames retimed to the converter's duration,
    // and it sizes the disk-room check up front.
    const long bitmaps = PlanRetiming(opt.frames, frameTime, ConverterDuration(opt.rate)).out;
    const uint64_t bitmapBytes = BitmapFileSize(kWidth, kHeight);
    uint64_t room = 0;
    if (!MakeOutputFolder(opt.outDir, &error) ||
        !CheckOutputRoom(opt.outDir, static_cast<uint64_t>(bitmaps), bitmapBytes, &room, &error))
        return Fail(error);
    RemoveOldFrames(opt.outDir);
    std::printf("Writing %ld bitmaps of %s (%s in all) into %s, which has %s free\n", bitmaps,
                ByteText(bitmapBytes).c_str(), ByteText(static_cast<uint64_t>(bitmaps) * bitmapBytes).c_str(),
                opt.outDir.c_str(), ByteText(room).c_str());
    std::fflush(stdout);
    LogoPicture logo;
    if (!LoadLogo(dataDir + "/logo.png", &logo, &error))
        return Fail(error);

    // ---- the filters, by class id
    ComPtr<IPicfount> source;
    ComPtr<IFrameRate> converter;
    ComPtr<IForkwise> tee;
    ComPtr<ISnapcatch> grabber;
    ComPtr<IHaltgate> pause;
    std::u16string sourceName, converterName, teeName, grabberName, pauseName;
    if (!CreateFilter(kSource, &source, &sourceName, &error) ||
        !CreateFilter(kRateConverter, &converter, &converterName, &error) ||
        !CreateFilter(kTee, &tee, &teeName, &error) || !CreateFilter(kGrabber, &grabber, &grabberName, &error) ||
        !CreateFilter(kPause, &pause, &pauseName, &error))
        return Fail(error);

    // ---- settings
    CComBSTR rgb32("RGB32");
    // RGB32 at 320x240, so every captured frame saves as a 320x240 bitmap.
    HRESULT hr = source->SetOutputFormat(rgb32, kWidth, kHeight);
    if (SUCCEEDED(hr))
        hr = source->SetFrameRate(kSourceRate);
    if (FAILED(hr))
        return Fail("the source refuses RGB32 " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " at " +
                    std::to_string(kSourceRate) + " frames/s: " + HresultText(hr));
    double loadSeconds = 0;
    if (!ChoosePicture(source, opt.picture, pictureFiles, &loadSeconds, &error))
        return Fail(error);
    // The converter takes the output frame duration: 30 frames/s gives 333333.
    if (hr = converter->SetOutputRate(std::llround(1e7 / opt.rate)); FAILED(hr))
        return Fail("the frame rate converter refuses " + std::to_string(opt.rate) + " frames/s: " + HresultText(hr));
    // The raw pointer stays in use after SetCallback to read the overlay's counts for the summary.
    CLogoOverlay* overlay = new CLogoOverlay(std::move(logo), kLogoPosition);
    ComPtr<IGrabberOverlayCallback> overlayRef(overlay);
    if (hr = grabber->SetCallback(overlayRef); FAILED(hr))
        return Fail("the grabber refuses the overlay: " + HresultText(hr));

    // ---- the graph
    ComPtr<IFilterGraph2> graph;
    if (hr = VgCreateFilterGraph(&graph); FAILED(hr))
        return Fail("cannot make a filter graph: " + HresultText(hr));
    CDemoSink* writerSink = nullptr;
    CDemoSink* previewSink = nullptr;
    if (FAILED(CreateDemoSink(&writerSink)) || FAILED(CreateDemoSink(&previewSink)))
        return Fail("out of memory");
    ComPtr<IBaseFilter> writerRef, previewRef;
    writerRef.Attach(writerSink->GetBaseFilter());
    previewRef.Attach(previewSink->GetBaseFilter());
    CFrameWriter writer(grabber, opt.outDir);
    // The handler captures writer by reference and is cleared near the end of Run.
    writerSink->SetFrameHandler([&writer](IMediaSample* s) { return writer.Write(s); });

    ComPtr<IBaseFilter> fSource = BaseOf(source), fConverter = BaseOf(converter), fTee = BaseOf(tee),
                        fGrabber = BaseOf(grabber), fPause = BaseOf(pause);
    // Display names in the graph: the two sinks have fixed names, and the toolkit filters use
    // their registered ones.
    struct Member {
        IBaseFilter* filter;
        std::u16string name;
    } members[] = {{fSource, sourceName},        {fConverter, converterName},   {fTee, teeName},
                   {fGrabber, grabberName},      {writerRef, u"Bitmap writer"}, {fPause, pauseName},
                   {previewRef, u"Preview sink"}};
    for (const Member& m : members)
        if (!m.filter || FAILED(hr = graph->AddFilter(m.filter, m.name.c_str())))
            return Fail("cannot add " + Narrow(m.name.c_str()) + " to the graph: " + HresultText(hr));
    // Pins are found by direction, except the tee's two outputs, which are chosen by id.
    if (!Connect(graph, fSource, nullptr, fConverter, nullptr, &error) ||
        !Connect(graph, fConverter, nullptr, fTee, nullptr, &error) ||
        !Connect(graph, fTee, u"Capture", fGrabber, nullptr, &error) ||
        !Connect(graph, fGrabber, nullptr, writerRef, nullptr, &error) ||
        !Connect(graph, fTee, u"Preview", fPause, nullptr, &error) ||
        !Connect(graph, fPause, nullptr, previewRef, nullptr, &error))
        return Fail(error);

    // The source plays frames 0 .. N - 1, then ends the stream.
    ComPtr<IMediaSeeking> seeking;
    // Seeking comes from the source's output pin. With stop = frames * 400000 the stream ends
    // after exactly opt.frames frames, so 50 frames stop at 20000000, which is 2 s.
    FindPin(fSource, nullptr, PINDIR_OUTPUT).As(&seeking);
    LONGLONG first = 0, stop = opt.frames * frameTime;
    if (!seeking || FAILED(hr = seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &stop,
                                                      AM_SEEKING_AbsolutePositioning)))
        return Fail("the source cannot be told to stop after " + std::to_string(opt.frames) +
                    " frames: " + HresultText(hr));

    // ---- run to the end of the stream
    ComPtr<IMediaControl> control;
    graph.As(&control);
    const auto running = std::chrono::steady_clock::now();
    // Stop is called even when Run fails, so any filter that had started is stopped again.
    if (hr = control->Run(); FAILED(hr)) {
        control->Stop();
        return Fail("the graph does not run: " + HresultText(hr));
    }
    const bool tty = isatty(STDOUT_FILENO);
    // The timeout is 60 s plus 0.5 s per frame, so 100 frames allow 110 s.
    const auto limit = std::chrono::seconds(60) + std::chrono::milliseconds(500) * opt.frames;
    bool ended = false;
    auto sourceFrames = [&]() {
        LONGLONG current = 0;
        // Played frames come from the source position divided by the frame time: position 2000000
        // is frame 5.
        return seeking->GetCurrentPosition(&current) == S_OK ? static_cast<long>(current / frameTime) : 0L;
    };
    while (!ended && std::chrono::steady_clock::now() - running < limit) {
        // Waits up to 100 ms on the capture branch, then only polls the preview branch, and both
        // must have ended. Because the events are manual-reset, a branch that ended earlier keeps
        // reporting it.
        ended = writerSink->WaitEndOfStream(100) && previewSink->WaitEndOfStream(0);
        if (tty) {
            std::printf("\rframes: source %ld/%ld, capture %ld, preview %ld", sourceFrames(), opt.frames,
                        writerSink->Frames(), previewSink->Frames());
            std::fflush(stdout);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (tty)
        std::printf("\n");
    control->Stop();
    grabber->ResetCallback();

    // ---- summary
    const long played = sourceFrames();
    const long captured = writerSink->Frames(), previewed = previewSink->Frames();
    // Recomputed from the frames actually played, so the repeated and dropped counts describe this
    // run.
    const RetimingPlan plan = PlanRetiming(played, frameTime, ConverterDuration(opt.rate));
    std::printf("\n");
    PrintGraph(graph);
    std::printf("Frames:\n");
    std::printf("  %-32s out %ld\n", Narrow(sourceName.c_str()).c_str(), played);
    // The converter's output and the tee's input are both printed from the capture sink's count,
    // not measured separately.
    std::printf("  %-32s in %ld, out %ld (%ld repeated, %ld dropped)\n", Narrow(converterName.c_str()).c_str(), played,
                captured, plan.repeated, plan.dropped);
    std::printf("  %-32s in %ld, capture %ld, preview %ld\n", Narrow(teeName.c_str()).c_str(), captured, captured,
                previewed);
    std::printf("  %-32s in %ld, out %ld, logo blended %ld times\n", Narrow(grabberName.c_str()).c_str(),
                overlay->Samples(), captured, overlay->Blended());
    std::printf("  %-32s in %ld, out %ld\n", Narrow(pauseName.c_str()).c_str(), previewed, previewed);
    std::printf("Wall time: %.2f s, of which loading the picture %.2f s\n", seconds, loadSeconds);

    // ---- the bitmaps
    std::vector<std::string> paths = writer.Paths();
    long good = 0;
    // Every recorded path is read back, and only the first problem goes into error.
    for (const std::string& path : paths) {
        BitmapPicture picture;
        std::string why;
        if (!ReadBitmapFile(path, &picture, &why)) {
            if (error.empty())
                error = why;
        } else if (picture.width != kWidth || picture.height != kHeight) {
            if (error.empty())
                error = path + " is " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
        } else {
            ++good;
        }
    }
    std::printf("Bitmaps: %ld of %ld expected, %dx%d 24-bit, in %s\n", good, plan.out, kWidth, kHeight,
                opt.outDir.c_str());
    // The sinks leave the graph and the handler is cleared before writer, which the handler
    // references, goes out of scope.
    graph->RemoveFilter(writerRef);
    graph->RemoveFilter(previewRef);
    writerSink->SetFrameHandler(nullptr);

    // Checked in order: a timeout first, then write errors, read-back errors, a short source, and
    // finally count mismatches.
    if (!ended)
        return Fail("the graph did not reach the end of the stream within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
    if (!writer.Error().empty())
        return Fail(writer.Error());
    if (!error.empty())
        return Fail(error);
    if (played != opt.frames)
        return Fail("the source played " + std::to_string(played) + " frames, not " + std::to_string(opt.frames));
    if (good != plan.out || captured != plan.out)
        return Fail("expected " + std::to_string(plan.out) + " bitmaps, the capture branch delivered " +
                    std::to_string(captured) + " and " + std::to_string(good) + " are good");
    return 0;
}

// The folder of the demo's pictures: the installed one beside the program
// when it holds them, else the source tree's.
std::string DataFolder()
{
    char exe[PATH_MAX];
    // Readlink does not terminate its result, hence the size - 1 and exe[n] = 0. The installed
    // folder is used only if its logo.png is readable, and realpath returns it canonical.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string path(exe);
        path = path.substr(0, path.rfind('/') + 1) + VG_DEMO_INSTALLED_DATA;
        char real[PATH_MAX];
        if (access((path + "/logo.png").c_str(), R_OK) == 0 && realpath(path.c_str(), real))
            return real;
    }
    return VG_DEMO_DATA_DIR;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string dataDir = DataFolder();
    // The built-in bars come before the file, the order ChoosePicture's hint asks for.
    const std::string defaultPicture = "bars|" + dataDir + "/meadow.png";
    DemoOptions opt;
    std::string error;
    if (!ParseDemoOptions(argc, argv, defaultPicture, &opt, &error)) {
        std::fprintf(stderr, "vg-demo: %s\n", error.c_str());
        // Bad options exit with 2, while failures reported through Fail exit with 1.
        return 2;
    }
    if (opt.help) {
        std::fputs(DemoUsage(defaultPicture).c_str(), stdout);
        return 0;
    }
    // COM is initialised on the main thread around both modes; the picture-loading threads
    // initialise it for themselves.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int rc = 0;
    if (opt.list)
        rc = PrintRegisteredFilters(&error) ? 0 : Fail(error);
    else
        rc = Run(opt, dataDir);
    CoUninitialize();
    return rc;
}
