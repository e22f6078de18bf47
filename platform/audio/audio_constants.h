// Result codes, flags and identifiers of the sound layer, with the values
// the sound library was written against.
#pragma once

#include <cstdint>

namespace platform::audio {

using HRESULT = int32_t;

// Reinterprets the bits as a signed value, so a code with the top bit set becomes negative:
// 0x80004005 is -2147467259. The two tests below rely on that sign.
constexpr HRESULT MakeResult(uint32_t bits) { return static_cast<HRESULT>(bits); }
// Any value from 0 up counts as success, not S_OK alone, so compare with S_OK only where that
// exact code matters.
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0u);
// Shares its value with E_INVALIDARG, so a switch cannot have a case for both.
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
// The sound codes carry 0x8878 in the upper half and their own number in the lower: 0x8878000A is
// number 10.
inline constexpr HRESULT DSERR_ALLOCATED = MakeResult(0x8878000Au);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeResult(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDCALL = MakeResult(0x88780032u);
inline constexpr HRESULT DSERR_BADFORMAT = MakeResult(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = MakeResult(0x88780078u);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = MakeResult(0x88780082u);
inline constexpr HRESULT DSERR_BUFFERLOST = MakeResult(0x88780096u);
inline constexpr HRESULT DSERR_UNINITIALIZED = MakeResult(0x887800AAu);

// The sound library's own refusals of a device (capability checks).
inline constexpr HRESULT HVSL_E_EMULATED_DRIVER = MakeResult(0x80042001u);
inline constexpr HRESULT HVSL_E_NO_PRIMARY16BIT = MakeResult(0x80042002u);
inline constexpr HRESULT HVSL_E_NO_PRIMARYSTEREO = MakeResult(0x80042003u);
inline constexpr HRESULT HVSL_E_NO_SECONDARY16BIT = MakeResult(0x80042004u);
inline constexpr HRESULT HVSL_E_NO_SECONDARYMONO = MakeResult(0x80042005u);
inline constexpr HRESULT HVSL_E_NO_SECONDARYSTEREO = MakeResult(0x80042006u);

// Device capabilities.
inline constexpr uint32_t DSCAPS_PRIMARYMONO = 0x1;
// Each capability is a bit of its own, so a device's abilities combine with a bitwise or in
// DSCAPS::dwFlags.
inline constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x2;
inline constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x4;
inline constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x8;
inline constexpr uint32_t DSCAPS_CONTINUOUSRATE = 0x10;
inline constexpr uint32_t DSCAPS_EMULDRIVER = 0x20;
inline constexpr uint32_t DSCAPS_CERTIFIED = 0x40;
inline constexpr uint32_t DSCAPS_SECONDARYMONO = 0x100;
inline constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x200;
inline constexpr uint32_t DSCAPS_SECONDARY8BIT = 0x400;
inline constexpr uint32_t DSCAPS_SECONDARY16BIT = 0x800;

// Buffer creation flags.
inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t DSBCAPS_STATIC = 0x2;
// CreateSoundBuffer refuses this bit together with DSBCAPS_LOCSOFTWARE or DSBCAPS_LOCDEFER.
inline constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
inline constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
// On a secondary buffer this opens the 3-D buffer interface and demands a mono format; on the
// primary buffer it opens the listener.
inline constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
inline constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
inline constexpr uint32_t DSBCAPS_CTRLFX = 0x200;
inline constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x4000;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
inline constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
// Also decides what Play accepts: a priority, or any flag besides looping, needs a buffer created
// with this bit.
inline constexpr uint32_t DSBCAPS_LOCDEFER = 0x40000;

// Play flags.
inline constexpr uint32_t DSBPLAY_LOOPING = 0x1;
inline constexpr uint32_t DSBPLAY_LOCHARDWARE = 0x2;
inline constexpr uint32_t DSBPLAY_LOCSOFTWARE = 0x4;
inline constexpr uint32_t DSBPLAY_TERMINATEBY_TIME = 0x8;
inline constexpr uint32_t DSBPLAY_TERMINATEBY_DISTANCE = 0x10;
inline constexpr uint32_t DSBPLAY_TERMINATEBY_PRIORITY = 0x20;

// Buffer status.
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
inline constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

inline constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 1;
// Replaces the byte count given to Lock but not the offset, so both lock flags can be used
// together.
inline constexpr uint32_t DSBLOCK_ENTIREBUFFER = 2;
// Lies far above DSBSIZE_MAX, so it can never be mistaken for a real offset, and it sorts behind
// all of them.
inline constexpr uint32_t DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

inline constexpr uint32_t DS3D_IMMEDIATE = 0;
// Deferred changes gather in a pending set until CommitDeferredSettings is called on the listener.
inline constexpr uint32_t DS3D_DEFERRED = 1;
inline constexpr uint32_t DS3DMODE_NORMAL = 0;

inline constexpr uint32_t DSSCL_PRIORITY = 2;

// Volume and pan count hundredths of a decibel, so -10000 stands for -100 dB and 0 for no
// attenuation.
inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr int32_t DSBVOLUME_MAX = 0;
inline constexpr int32_t DSBPAN_LEFT = -10000;
inline constexpr int32_t DSBPAN_RIGHT = 10000;
// Zero lies outside the range of 100 to 200000 below, so it is free to mean the buffer's own rate.
inline constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
inline constexpr uint32_t DSBFREQUENCY_MIN = 100;
inline constexpr uint32_t DSBFREQUENCY_MAX = 200000;
inline constexpr uint32_t DSBSIZE_MIN = 4;
// The size must also be a whole number of frames, so with 4-byte frames the largest buffer is
// 268435452 bytes.
inline constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IMA_ADPCM = 0x11;
// With this tag the real encoding stands in the SubFormat of the longer record, so the tag alone
// does not say that the data is PCM.
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Driver types of the device description property.
inline constexpr uint32_t DIRECTSOUNDDEVICE_TYPE_EMULATED = 0;
inline constexpr uint32_t DIRECTSOUNDDEVICE_TYPE_VXD = 1;
inline constexpr uint32_t DIRECTSOUNDDEVICE_TYPE_WDM = 2;
inline constexpr uint32_t DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A = 5;

// Speaker channel bits of an extensible format's channel mask.
inline constexpr uint32_t SPEAKER_FRONT_LEFT = 0x1;
// The bits combine into a mask: front left and front right give 0x3. A mask of 0 assigns no
// speakers.
inline constexpr uint32_t SPEAKER_FRONT_RIGHT = 0x2;
inline constexpr uint32_t SPEAKER_FRONT_CENTER = 0x4;
inline constexpr uint32_t SPEAKER_LOW_FREQUENCY = 0x8;
inline constexpr uint32_t SPEAKER_BACK_LEFT = 0x10;
inline constexpr uint32_t SPEAKER_BACK_RIGHT = 0x20;
inline constexpr uint32_t SPEAKER_FRONT_LEFT_OF_CENTER = 0x40;
inline constexpr uint32_t SPEAKER_FRONT_RIGHT_OF_CENTER = 0x80;
inline constexpr uint32_t SPEAKER_BACK_CENTER = 0x100;
inline constexpr uint32_t SPEAKER_SIDE_LEFT = 0x200;
inline constexpr uint32_t SPEAKER_SIDE_RIGHT = 0x400;

// The members add up to 16 bytes (4 + 2 + 2 + 8) without padding. Records that embed a GUID depend
// on this for their own sizes.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Equal to GUID_NULL, so a buffer description cleared to zeros already names the default
// algorithm.
inline constexpr GUID DS3DALG_DEFAULT = GUID_NULL;
inline constexpr GUID DS3DALG_NO_VIRTUALIZATION{
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
inline constexpr GUID DS3DALG_HRTF_FULL{0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
inline constexpr GUID DS3DALG_HRTF_LIGHT{0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
// The first member equals WAVE_FORMAT_PCM; the rest is the common tail of subtypes derived from a
// format tag.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID DSPROPSETID_DirectSoundDevice{
    0x84624F82, 0x25EC, 0x11D1, {0xA4, 0xD8, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

}  // namespace platform::audio
