// Error objects: made, filled, stored per thread and taken once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include "platform/com.h"
#include "platform/errorinfo.h"

namespace {

// Frees the BSTR it receives; a null description comes back as an empty string.
std::u16string Description(IErrorInfo* info)
{
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, info->GetDescription(&text));
    std::u16string s = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return s;
}

TEST(ErrorInfo, StoredForTheThreadAndTakenOnce)
{
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    ASSERT_EQ(S_OK, create->SetDescription(const_cast<LPOLESTR>(u"what went wrong")));
    ASSERT_EQ(S_OK, create->SetGUID(IID_IUnknown));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, create->QueryInterface(&info));
    // Stores the error object for the calling thread only; the local reference is then dropped, so
    // the stored one is the last.
    ASSERT_EQ(S_OK, SetErrorInfo(0, info));
    info = nullptr;

    // Another thread has an error object of its own (none).
    HRESULT other = S_OK;
    std::thread([&] {
        ComPtr<IErrorInfo> none;
        other = GetErrorInfo(0, &none);
    }).join();
    EXPECT_EQ(S_FALSE, other);

    ComPtr<IErrorInfo> taken;
    // Getting the error object takes it: the second GetErrorInfo gives S_FALSE and null.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &taken));
    EXPECT_EQ(u"what went wrong", Description(taken));
    GUID guid{};
    EXPECT_EQ(S_OK, taken->GetGUID(&guid));
    EXPECT_EQ(IID_IUnknown, guid);
    // A non-null sentinel shows that a source that was never set comes back as null.
    BSTR source = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(S_OK, taken->GetSource(&source));
    EXPECT_EQ(nullptr, source);
    ComPtr<IErrorInfo> again;
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &again));
    EXPECT_EQ(nullptr, again.Get());
    // A nonzero first argument is rejected.
    EXPECT_EQ(E_INVALIDARG, SetErrorInfo(1, nullptr));
    EXPECT_EQ(E_INVALIDARG, CreateErrorInfo(nullptr));
}

TEST(ErrorInfo, ReportErrorStoresOrClears)
{
    // VgReportError returns the HRESULT it was given, and a newer report replaces the stored
    // object.
    EXPECT_EQ(E_FAIL, VgReportError(E_FAIL, IID_IUnknown, u"first"));
    EXPECT_EQ(E_OUTOFMEMORY, VgReportError(E_OUTOFMEMORY, IID_IUnknown, u"second"));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    EXPECT_EQ(u"second", Description(info));  // the newer one replaced the first
    VgReportError(E_FAIL, IID_IUnknown, u"stale");
    // A report with an empty description leaves no error object stored, so the earlier "stale" one
    // is gone too.
    VgReportError(E_FAIL, IID_IUnknown, u"");
    ComPtr<IErrorInfo> none;
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &none));
}

}  // namespace
