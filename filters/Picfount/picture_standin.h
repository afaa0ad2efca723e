// Stand-in picture state until picture loading and frame building land:
// colour names only, frames filled with the solid colour.
#pragma once

#include <cstring>
#include <vector>
#include "framework/guards.h"
#include "framework/raw_format.h"
#include "platform/strings.h"
#include "platform/sync.h"

struct PictureFit {
    int keepAspect = 3;
    int16_t aspectX = 0;
    int16_t aspectY = 0;
};

class CPictureState {
public:
    // Returns the lock without taking it, for callers that hold it around several calls.
    CRITICAL_SECTION* Lock() { return &csPicture; }
    tagPicProps PictureProps()
    {
        CSectionGuard g(&csPicture);
        return propsPicture;
    }
    tagPicProps OutputProps()
    {
        CSectionGuard g(&csPicture);
        return propsOutput;
    }
    // Does nothing; the picture's pixel format is never relabelled.
    void ClassifyPictureAlpha() {}

    CRITICAL_SECTION csPicture;
    // -1 until a colour is selected and 0 after one; BuildFrame uses dwSolidColor only at 0.
    int nBuiltinPicture = -1;
    DWORD dwSolidColor = 0;
    tagPicProps propsPicture{0x59565955, 720, 576, 720};
    tagPicProps propsOutput{};
    // The cached output frame; BuildFrame rebuilds it when its size differs from the output's.
    std::vector<BYTE> bufFrame;

    // Folds only A to Z in a to lower case, so "Red" and "RED" match "red", and b matches nothing
    // with an upper-case letter in it.
    static bool Is(const WCHAR* a, const char* b)
    {
        size_t i = 0;
        for (; a[i] && b[i]; ++i) {
            WCHAR c = a[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<WCHAR>(c + 32);
            if (c != static_cast<WCHAR>(b[i]))
                return false;
        }
        return a[i] == 0 && b[i] == 0;
    }

    // The second argument is not used.
    HRESULT SelectPicture(const WCHAR* name, bool)
    {
        CSectionGuard g(&csPicture);
        struct Entry {
            const char* name;
            DWORD colour;
        };
        // Red sits in the low byte, then green and blue, with alpha in the top byte, as BuildFrame
        // unpacks it: red is 0xFF0000FF, "none" is opaque black and "transparent" is all zero.
        static const Entry colours[] = {{"red", 0xFF0000FF},   {"green", 0xFF00FF00}, {"blue", 0xFFFF0000},
                                        {"white", 0xFFFFFFFF}, {"black", 0xFF000000}, {"none", 0xFF000000},
                                        {"transparent", 0}};
        // A null, empty or "bars" name sets -1 and returns S_OK.
        if (!name || !name[0] || Is(name, "bars")) {
            nBuiltinPicture = -1;
            return S_OK;
        }
        for (const Entry& e : colours) {
            if (Is(name, e.name)) {
                nBuiltinPicture = 0;
                dwSolidColor = e.colour;
                bufFrame.clear();
                return S_OK;
            }
        }
        // Unknown names fail and leave the state as it was.
        return E_FAIL;
    }

    void SetOutputProps(const tagPicProps& props)
    {
        CSectionGuard g(&csPicture);
        propsOutput = props;
        bufFrame.clear();
    }

    HRESULT BuildFrame(BYTE* dst, const PictureFit&)
    {
        CSectionGuard g(&csPicture);
        const DWORD size = GetPicImageSize(&propsOutput);
        if (!dst)
            return E_INVALIDARG;
        // The frame is rebuilt only when its size differs from the output's; SelectPicture and
        // SetOutputProps empty it so the next call rebuilds.
        if (bufFrame.size() != size) {
            bufFrame.assign(size, 0);
            // Without a selected colour the frame is opaque mid grey.
            const DWORD c = nBuiltinPicture == 0 ? dwSolidColor : 0xFF808080;
            const BYTE r = c & 0xFF, gg = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
            // Integer conversion of the colour: red (255, 0, 0) gives Y 82, U 91, V 240, and the
            // grey's 128s give 126, 128, 128.
            const BYTE y = static_cast<BYTE>(16 + (66 * r + 129 * gg + 25 * b + 128) / 256);
            const BYTE u = static_cast<BYTE>(128 + (-38 * r - 74 * gg + 112 * b + 128) / 256);
            const BYTE v = static_cast<BYTE>(128 + (112 * r - 94 * gg - 18 * b + 128) / 256);
            BYTE px[4];
            size_t n = 4;
            switch (propsOutput.fccType) {
            // The first two cases write B, G, R, A bytes, the next Y, U, Y, V and the last two U,
            // Y, V, Y; any other FourCC leaves n at 0 and the frame zeroed.
            case 0xE436EB7E: case 0x773C9AC0: px[0] = b; px[1] = gg; px[2] = r; px[3] = a; break;
            case 0x32595559: px[0] = y; px[1] = u; px[2] = y; px[3] = v; break;
            case 0x59565955: case 0x43594448: px[0] = u; px[1] = y; px[2] = v; px[3] = y; break;
            default: n = 0; break;
            }
            // Only whole patterns are written; a tail shorter than n stays zero.
            for (size_t i = 0; n && i + n <= bufFrame.size(); i += n)
                std::memcpy(bufFrame.data() + i, px, n);
        }
        // dst must hold GetPicImageSize of the output bytes.
        std::memcpy(dst, bufFrame.data(), bufFrame.size());
        return S_OK;
    }
};
