// Forms: window layouts read from a data file (or registered from code).
// A form has a design size and controls; a child of a frame the form is
// applied to that matches a control (by name, or by child code for forms
// from code) is placed by it: it keeps its distance from the edges it is
// anchored to, stretches between two anchored edges and keeps its offset
// from the centre on an axis anchored to neither edge.
#include <algorithm>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_int.h"

namespace {

// A form is known only by the hash of its name. Its controls are one unbroken run in ctlSpecs,
// which is why they are all added before another form's.
struct FrameFormEntry {
    uint32_t hash;  // StrHashI of the form's name
    uint16_t defWidth, defHeight;
    // Controls are only ever added; a file can hold more than 65,535, so the
    // run is kept in full words.
    uint32_t firstControl, controlCount;
};

// One control's design placement. FRAME_FORM_CODE in the flags tells which kind of key it holds.
// The form is named by hash because its index moves when another form is inserted before it.
struct FrameCtlSpec {
    uint32_t key;       // StrHashI of the control's name, or the child code
    uint32_t formHash;
    uint32_t flags;     // FRAME_FORM_
    int16_t x, y;       // top-left corner, top-down in design units
    uint16_t w, h;      // 0: not given
    uint16_t minW, minH;
};

// Inserting into forms shifts later entries, while ctlSpecs only grows at its end. Frames can
// therefore keep a plain index to a control, but need the hash for a form.
struct FormTables {
    TArray<FrameFormEntry> forms;  // ascending by hash
    TArray<FrameCtlSpec> ctlSpecs;
};

FormTables* s_tables;

FormTables& Tables() {
    if (!s_tables)
        s_tables = new (MEM_ALLOC(sizeof(FormTables), 0)) FormTables;
    return *s_tables;
}

// The index of the form, or where it would go (found false).
unsigned FindForm(uint32_t hash, bool* found) {
    const TArray<FrameFormEntry>& forms = Tables().forms;
    // Lower-bound search. With hashes 10, 20, 30, looking for 20 ends at index 1, found; looking
    // for 25 ends at index 2, not found, which is where it has to be inserted to keep the order.
    unsigned lo = 0;
    unsigned hi = forms.Count();
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (forms[mid].hash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < forms.Count() && forms[lo].hash == hash;
    return lo;
}

// The pointer leads into the sorted array, so it must not be kept across the insertion of another
// form.
const FrameFormEntry* FormByHash(uint32_t hash) {
    bool found = false;
    const unsigned index = FindForm(hash, &found);
    return found ? &Tables().forms[index] : nullptr;
}

const FrameCtlSpec* Spec(const Frame* frame) {
    // A negative index means that no control places this frame.
    if (frame->formLink.m_ctlSpec < 0)
        return nullptr;
    ASSERT_TEXT((uint32_t)frame->formLink.m_ctlSpec < Tables().ctlSpecs.Count(), "m_ctlSpec < s_ctlSpecs.Count()");
    return &Tables().ctlSpecs[(uint32_t)frame->formLink.m_ctlSpec];
}

const FrameFormEntry& FormOfSpec(const FrameCtlSpec& spec) {
    // Apply links a frame only after finding the form, and forms are not removed one by one, so
    // the lookup must succeed for a linked frame.
    const FrameFormEntry* form = FormByHash(spec.formHash);
    ASSERT_TEXT(form, "dlgSpec");
    return *form;
}

// The anchor flags of a control's letters. Other characters are ignored,
// but a file that holds them was most likely meant otherwise: they are
// reported once per control, with the form's and the control's names.
uint32_t LettersToFlags(const wchar_t* letters, const wchar_t* control, const wchar_t* form) {
    uint32_t flags = 0;
    // Holds up to 63 unknown characters and the terminator; further ones are left out of the
    // message.
    wchar_t unknown[64];
    unsigned unknownCount = 0;
    // Letters combine in any order and case: "LRx" gives left and right anchors and reports "x". A
    // null string gives no flags.
    for (const wchar_t* c = letters; c && *c; ++c) {
        switch (*c) {
        case L'B':
        case L'b':
            flags |= FRAME_FORM_BOTTOM;
            break;
        case L'L':
        case L'l':
            flags |= FRAME_FORM_LEFT;
            break;
        case L'R':
        case L'r':
            flags |= FRAME_FORM_RIGHT;
            break;
        case L'S':
        case L's':
            flags |= FRAME_FORM_SCREEN;
            break;
        case L'T':
        case L't':
            flags |= FRAME_FORM_TOP;
            break;
        case L' ':
        case L'\t':
            break;
        default:
            if (unknownCount + 1 < sizeof(unknown) / sizeof(unknown[0]))
                unknown[unknownCount++] = *c;
            break;
        }
    }
    if (unknownCount) {
        unknown[unknownCount] = 0;
        LogMsg(2, L"Frame: Control '%s' in form '%s' has unknown anchor letters '%s'; they are ignored", control,
               form, unknown);
    }
    return flags;
}

// Reads one section as one form: DefSize holds the design width and height, and each other key is
// a control. The form is inserted only once its controls are stored and counted.
void ReadSection(HProfile profile, const wchar_t* section) {
    FormTables& tables = Tables();
    const uint32_t formHash = StrHashI(section);
    bool found = false;
    const unsigned formIndex = FindForm(formHash, &found);
    // The first form with a hash stays; a later section with the same name or a colliding one is
    // dropped whole.
    if (found) {
        LogMsg(2, L"Frame: Form '%s' hashes to same value as an existing form.", section);
        return;
    }
    FrameFormEntry entry = {};
    entry.hash = formHash;
    entry.defWidth = (uint16_t)ProfileGetUnsigned(profile, section, L"DefSize", 0, 0);
    entry.defHeight = (uint16_t)ProfileGetUnsigned(profile, section, L"DefSize", 0, 1);
    // Must be taken before the first control is added, as it marks the start of this form's run.
    entry.firstControl = tables.ctlSpecs.Count();

    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
    while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
        if (StrCmpI(key, L"DefSize") == 0)
            continue;
        const uint32_t keyHash = StrHashI(key);
        bool repeated = false;
        // Only this form's controls are compared, so different forms may use the same control
        // names. The first of two equal keys is kept.
        for (uint32_t i = entry.firstControl; i < tables.ctlSpecs.Count(); ++i) {
            if (tables.ctlSpecs[i].key == keyHash)
                repeated = true;
        }
        if (repeated) {
            LogMsg(2,
                   L"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the "
                   L"same section.",
                   key, section);
            continue;
        }
        FrameCtlSpec spec = {};
        spec.key = keyHash;
        spec.formHash = formHash;
        // A control's values by position are x, y, width, height, anchor letters, minimum width
        // and minimum height.
        spec.flags = LettersToFlags(ProfileGetString(profile, section, key, L"", 4), key, section);
        if (!(spec.flags & FRAME_FORM_SCREEN)) {
            // FormAxis uses the design size for everything but a plain left or top anchor, and
            // stretching needs it too. This only warns; the control is still added.
            if (!entry.defWidth && (spec.flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT)) != FRAME_FORM_LEFT)
                LogMsg(2, L"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key, section);
            if (!entry.defHeight && (spec.flags & (FRAME_FORM_BOTTOM | FRAME_FORM_TOP)) != FRAME_FORM_TOP)
                LogMsg(2, L"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key, section);
        }
        spec.x = (int16_t)ProfileGetInt(profile, section, key, 0, 0);
        spec.y = (int16_t)ProfileGetInt(profile, section, key, 0, 1);
        spec.w = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 2);
        spec.h = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 3);
        spec.minW = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 5);
        spec.minH = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 6);
        tables.ctlSpecs.Add(spec);
    }
    HandleClose(keys);
    // Counted from the array, because DefSize and repeated keys add no control.
    entry.controlCount = tables.ctlSpecs.Count() - entry.firstControl;
    // The index found at the start still holds, since no form was inserted while the controls were
    // read.
    tables.forms.Insert(formIndex, entry);
}

// Links a container's children to the controls of a form. An unknown form changes nothing, not
// even a form applied earlier.
void Apply(Frame* container, uint32_t formHash) {
    const FrameFormEntry* form = FormByHash(formHash);
    if (!form)
        return;
    // IFrameFormDefSize later uses this to report the form's design size for the container.
    container->formLink.formHash = formHash;
    const uint32_t first = form->firstControl;
    const uint32_t count = form->controlCount;
    for (uint32_t i = first; i < first + count; ++i) {
        const FrameCtlSpec& spec = Tables().ctlSpecs[i];
        Frame* child = (spec.flags & FRAME_FORM_CODE) ? IFrameGetChild(container, spec.key)
                                                      : IFrameFindChildByNameHash(container, spec.key);
        // A form may list controls that the container has no child for.
        if (!child)
            continue;
        child->formLink.m_ctlSpec = (int32_t)i;
        IFrameMarkPending(child, false);
    }
}

// One axis of the form position: low and high say which edges the control
// is anchored to ("low" being the edge the coordinate counts from).
int32_t FormAxis(bool low, bool high, int32_t pos, uint32_t extent, uint32_t avail, uint32_t design,
                 uint32_t own) {
    // The low edge wins when both are anchored; stretching changes only the size, in
    // IFrameFormSize.
    if (low)
        return pos;
    // Keeps the gap to the far edge. At 700 with extent 80 in a design of 800 the gap is 20; with
    // 1000 available and an own size of 100 this gives 880, which ends at 980. The unsigned sum
    // may wrap midway, and the cast brings back a negative result.
    if (high)
        return (int32_t)((uint32_t)pos + extent + avail - design - own);
    // Keeps the centre's offset. At 350 with extent 100 in a design of 800 the control is centred;
    // with 1000 available and an own size of 60 it lands at 470, so its centre is at 500.
    return (int32_t)((uint32_t)pos + extent / 2 - design / 2 - own / 2 + avail / 2);
}

// A control anchored to the screen is measured against the whole screen instead of the area its
// parent offers.
void Available(const FrameCtlSpec& spec, uint32_t aw, uint32_t ah, uint32_t* outW, uint32_t* outH) {
    if (spec.flags & FRAME_FORM_SCREEN) {
        const FrameSize screen = FrameGetScreenSize();
        *outW = MathRoundToUnsigned(screen.width);
        *outH = MathRoundToUnsigned(screen.height);
    } else {
        *outW = aw;
        *outH = ah;
    }
}

}  // namespace

void IFrameLoadFormsFromProfile(HProfile profile) {
    ASSERT(profile);
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections))
        ReadSection(profile, section);
    HandleClose(sections);
}

// Frames linked before the reset still hold their control index, which then fails the range check
// in Spec, so they must not be laid out by it afterwards.
void IFrameFormReset() {
    if (s_tables) {
        s_tables->~FormTables();
        MemFree(s_tables);
        s_tables = nullptr;
    }
}

bool IFrameHasFormControl(const Frame* frame) {
    return Spec(frame) != nullptr;
}

// Gives the size the form asks for, where 0 means that the form gives none on that axis.
void IFrameFormSize(const Frame* frame, uint32_t aw, uint32_t ah, uint32_t* w, uint32_t* h) {
    *w = 0;
    *h = 0;
    const FrameCtlSpec* spec = Spec(frame);
    if (!spec)
        return;
    const FrameFormEntry& form = FormOfSpec(*spec);
    Available(*spec, aw, ah, &aw, &ah);
    *w = spec->w;
    *h = spec->h;
    const uint32_t both = FRAME_FORM_LEFT | FRAME_FORM_RIGHT;
    // Grows or shrinks by the difference from the design: 200 wide in 800 becomes 400 in 1000. In
    // 500 it would be -100, so it is held at 1, as 0 would read as not given. The 64-bit sum keeps
    // the negative value intact for that test.
    if (spec->w && (spec->flags & both) == both)
        *w = (uint32_t)std::max<int64_t>(1, (int64_t)spec->w + aw - form.defWidth);
    const uint32_t vboth = FRAME_FORM_BOTTOM | FRAME_FORM_TOP;
    if (spec->h && (spec->flags & vboth) == vboth)
        *h = (uint32_t)std::max<int64_t>(1, (int64_t)spec->h + ah - form.defHeight);
}

// Takes the frame's actual size as well as its design size, since the two can differ; the far edge
// or the centre is what stays in place.
void IFrameFormPosition(const Frame* frame, int32_t parentX, int32_t parentY, uint32_t aw, uint32_t ah,
                        uint32_t ownW, uint32_t ownH, int32_t* x, int32_t* y) {
    *x = 0;
    *y = 0;
    const FrameCtlSpec* spec = Spec(frame);
    if (!spec)
        return;
    const FrameFormEntry& form = FormOfSpec(*spec);
    Available(*spec, aw, ah, &aw, &ah);
    *x = FormAxis(spec->flags & FRAME_FORM_LEFT, spec->flags & FRAME_FORM_RIGHT, spec->x, spec->w, aw,
                  form.defWidth, ownW);
    *y = FormAxis(spec->flags & FRAME_FORM_TOP, spec->flags & FRAME_FORM_BOTTOM, spec->y, spec->h, ah,
                  form.defHeight, ownH);
    // The position was worked out in screen coordinates, but the result is relative to the parent:
    // 900 on the screen with the parent at 200 becomes 700.
    if (spec->flags & FRAME_FORM_SCREEN) {
        *x -= parentX;
        *y -= parentY;
    }
}

void IFrameFormMinSize(const Frame* frame, uint32_t* w, uint32_t* h) {
    const FrameCtlSpec* spec = Spec(frame);
    *w = spec ? spec->minW : 0;
    *h = spec ? spec->minH : 0;
}

void IFrameFormDefSize(const Frame* frame, uint32_t* w, uint32_t* h) {
    *w = 0;
    *h = 0;
    // This hash stands for a frame without an applied form, so it is never looked up.
    if (frame->formLink.formHash == 0xFFFFFFFFu)
        return;
    const FrameFormEntry* form = FormByHash(frame->formLink.formHash);
    ASSERT_TEXT(form, "dlgSpec");
    *w = form->defWidth;
    *h = form->defHeight;
}

void FrameLoadForms(const wchar_t* filename) {
    ASSERT_TEXT(filename, "filename");
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, filename)) {
        FileRef ref;
        FileRefInit(&ref, filename);
        LogMsg(2, L"Frame: Failed to load form file %s", ref.Str());
        HandleClose(profile);
        return;
    }
    // The values are copied into the tables here, so the profile can be closed right after.
    IFrameLoadFormsFromProfile(profile);
    HandleClose(profile);
}

// Frame id 0 means the root frame.
void FrameApplyForm(uint32_t frameId, const wchar_t* formName) {
    ASSERT_TEXT(formName, "formName");
    Apply(frameId ? FrameFromId(frameId) : IFrameGetRoot(), StrHashI(formName));
}

// Stores the form the first time its name is seen. Later calls only apply the stored one, ignoring
// the size and controls passed, so several containers can share one form.
void FrameRegisterForm(uint32_t frameId, const wchar_t* formName, FrameDims defSize, uint32_t formControlCount,
                       const FrameFormControl* formControls) {
    ASSERT_TEXT(formName, "formName");
    ASSERT_TEXT(formControlCount, "formControlCount");
    ASSERT_TEXT(formControls, "formControls");
    Frame* container = frameId ? FrameFromId(frameId) : IFrameGetRoot();
    const uint32_t hash = StrHashI(formName);
    bool found = false;
    const unsigned index = FindForm(hash, &found);
    if (!found) {
        FormTables& tables = Tables();
        // The start of the run is read here, before the loop adds the controls.
        FrameFormEntry entry = {hash, (uint16_t)defSize.width, (uint16_t)defSize.height, tables.ctlSpecs.Count(),
                                formControlCount};
        for (uint32_t i = 0; i < formControlCount; ++i) {
            const FrameFormControl& c = formControls[i];
            // Only the low 16 bits of the code are kept, so 0x10005 matches child 5. The added
            // flag makes Apply search by child code instead of by name.
            FrameCtlSpec spec = {c.code & 0xFFFFu,
                                 hash,
                                 (c.flags & 0xFFFFu) | FRAME_FORM_CODE,
                                 (int16_t)c.x,
                                 (int16_t)c.y,
                                 (uint16_t)c.w,
                                 (uint16_t)c.h,
                                 (uint16_t)c.minW,
                                 (uint16_t)c.minH};
            tables.ctlSpecs.Add(spec);
        }
        tables.forms.Insert(index, entry);
    }
    Apply(container, hash);
}
