// Looking at the pins of other filters: an array of interface pointers and
// an array of media types (both grow by doubling), pin selectors that keep
// the pins passing a chain of tests, and the guarded calls through which
// they talk to foreign pins and enumerators (a C++ exception raised inside a
// foreign call becomes E_UNEXPECTED).
#pragma once

#include "framework/media_type.h"
#include "platform/dshow.h"

// ---- guarded calls: E_INVALIDARG for a null interface, E_UNEXPECTED when the
// call raised.
HRESULT SafeEnumNext(IEnumPins* e, ULONG n, IPin** items, ULONG* fetched);
HRESULT SafeEnumNext(IEnumMediaTypes* e, ULONG n, AM_MEDIA_TYPE** items, ULONG* fetched);
HRESULT SafeEnumReset(IEnumPins* e);
HRESULT SafeEnumReset(IEnumMediaTypes* e);
HRESULT SafeEnumPins(IBaseFilter* f, IEnumPins** out);
HRESULT SafeEnumMediaTypes(IPin* p, IEnumMediaTypes** out);
HRESULT SafeConnectedTo(IPin* p, IPin** out);
HRESULT SafeConnectionMediaType(IPin* p, AM_MEDIA_TYPE* out);
HRESULT SafeQueryDirection(IPin* p, PIN_DIRECTION* out);

// An array of IPin pointers, each referenced.
class CInterfaceArray {
public:
    CInterfaceArray() = default;
    ~CInterfaceArray() { RemoveAll(); }
    CInterfaceArray(const CInterfaceArray&) = delete;
    CInterfaceArray& operator=(const CInterfaceArray&) = delete;

    bool Add(IPin* item);
    bool AddAll(const CInterfaceArray& other);
    // Index of the first element with the same COM identity, -1 when none.
    int Find(IPin* item) const;
    void RemoveAll();

    int GetCount() const { return static_cast<int>(m_count); }
    int GetCapacity() const { return static_cast<int>(m_capacity); }
    IPin* operator[](int i) const { return m_items[i]; }

private:
    IPin** m_items = nullptr;
    unsigned m_count = 0;
    unsigned m_capacity = 0;
};

// An array of AM_MEDIA_TYPE records stored by value, owning their format
// blocks and pUnk.
class CMediaTypeArray {
public:
    CMediaTypeArray() = default;
    ~CMediaTypeArray() { RemoveAll(); }
    CMediaTypeArray(const CMediaTypeArray&) = delete;
    CMediaTypeArray& operator=(const CMediaTypeArray&) = delete;

    // Takes over the contents of *pmt and frees the record itself.
    HRESULT AddAndFree(AM_MEDIA_TYPE* pmt);
    // Moves the other array's records to the end of this one.
    bool Append(CMediaTypeArray& other);
    void RemoveAll();
    HRESULT FillFromEnum(IEnumMediaTypes* e);
    HRESULT AddPinMediaTypes(IPin* pin);

    int GetCount() const { return static_cast<int>(m_count); }
    int GetCapacity() const { return static_cast<int>(m_capacity); }
    const AM_MEDIA_TYPE& operator[](int i) const { return m_items[i]; }

private:
    bool Grow(unsigned capacity);

    AM_MEDIA_TYPE* m_items = nullptr;
    unsigned m_count = 0;
    unsigned m_capacity = 0;
};

// Pin predicates: S_OK when the test holds, S_FALSE when not, or an error.
HRESULT CheckPinDirection(IPin* pin, PIN_DIRECTION dir);
HRESULT CheckPinConnected(IPin* pin, bool connected);
HRESULT CheckPinConnectionType(IPin* pin, const GUID& majorType, const GUID& subtype);

// Selects pins that pass Match and were not selected before.
class CPinSelection {
public:
    CPinSelection() = default;
    virtual ~CPinSelection() = default;
    CPinSelection(const CPinSelection&) = delete;
    CPinSelection& operator=(const CPinSelection&) = delete;

    virtual HRESULT Match(IPin* pin);

    HRESULT Select(IEnumPins* pins, CInterfaceArray* out);
    HRESULT SelectFromFilter(IBaseFilter* filter);

    const CInterfaceArray& Selected() const { return m_selected; }

protected:
    CInterfaceArray m_selected;
};

class CPinSelDir : public CPinSelection {
public:
    explicit CPinSelDir(PIN_DIRECTION dir) : m_dir(dir) {}
    HRESULT Match(IPin* pin) override;

protected:
    PIN_DIRECTION m_dir;
};

class CPinSelConnectedWithType : public CPinSelection {
public:
    CPinSelConnectedWithType(PIN_DIRECTION dir, const GUID& majorType, const GUID& subtype)
        : m_dir(dir), m_major(majorType), m_sub(subtype)
    {
    }
    HRESULT Match(IPin* pin) override;

protected:
    PIN_DIRECTION m_dir;
    GUID m_major;
    GUID m_sub;
};
