// The page API of a Tamsel window, as a portal page sees it: the global `tamsel`, the
// three functions the window calls, and the messages they carry. docs/portal-api.md is
// the guide to all of it; these types say the same for an editor and for tsc.
//
// In a portal's script: /// <reference path="…/portal-kit/tamsel.d.ts" />

declare namespace Tamsel {
    /** Any JSON value, as items arrive: objects with their keys sorted. */
    type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

    /**
     * What the window and the page can carry. A report or an event whose JSON text is
     * longer, or nests deeper, is refused (`false`, nothing sent); a message to the page
     * that would be is not delivered.
     */
    interface Limits {
        /** The longest JSON text of a report, an event or a message, in UTF-16 code units (32 Mi). */
        readonly textLength: 33554432;
        /** The deepest nesting of objects and arrays in one. */
        readonly depth: 1024;
        /** The longest portal address the window opens (2 MiB). */
        readonly addressLength: 2097152;
        /** The longest line of the client's log; longer ones are cut. */
        readonly logLineLength: 16384;
    }

    /** The teacher's ready report: the lesson code, the empty string included. */
    interface TeacherReport {
        lessonCode: string;
        [key: string]: unknown;
    }

    /** A student's ready report: its content is not used. */
    interface StudentReport {
        lessonCode?: never;
        [key: string]: unknown;
    }

    /** Items for the other participants, in order. Any JSON value; objects cross as JSON. */
    interface ChangeEvent {
        items: readonly unknown[];
        [key: string]: unknown;
    }

    /** The page ends the tool. */
    interface RemoveEvent {
        [key: string]: unknown;
    }

    /** `window.tamsel`: every call returns `true` when the report is on its way, `false` when nothing was sent. */
    interface Bridge {
        /** The page is ready for the window's calls: `{lessonCode}` on the teacher side, `{}` (or nothing) on a student's. */
        ready(report?: TeacherReport | StudentReport): boolean;
        /** Sends the items to the client at once, as the window's snapshot. */
        business(name: 'onSomethingChanged', event: ChangeEvent, text?: string): boolean;
        /** Ends the tool: the client is told, and the window closes shortly after. */
        business(name: 'onSomethingRemoved', event?: RemoveEvent, text?: string): boolean;
    }

    /** The one item of a teacher's opening snapshot. */
    interface QuestionEvent {
        eventData: { type: 'temporary_question_event'; version: 1 };
        eventName: 'ZavBusinessEvent';
    }

    /** The window's snapshot, as the client passes it on. */
    interface Snapshot<Item = Json> {
        data: { lessonCode: string };
        items: Item[];
        title: string;
    }

    /** The teacher window's place and size limits; sizes are single-precision numbers widened to double. */
    interface Layout {
        height: number;
        /** A string, possibly empty. */
        layer: string;
        left: number;
        maxHeight: number;
        maxWidth: number;
        minHeight: number;
        minWidth: number;
        top: number;
        /** Always true. */
        visible: true;
        width: number;
        /** An integer. */
        z: number;
    }

    /** `onSomethingAdded` on the teacher side: the snapshot with its one question event, and the layout. */
    interface TeacherOpening {
        data: Snapshot<QuestionEvent> & { items: [QuestionEvent] };
        layout: Layout;
    }

    /** The teacher's opening message as the client delivers it: the teacher's snapshot; `type` may be missing. */
    interface AddMessage {
        data: Snapshot;
        type?: 'add';
    }

    /** `onSomethingAdded` on a student's side: the delivered opening message, or `{}` when none was delivered. */
    type StudentOpening = AddMessage | { data?: undefined; type?: undefined };

    /** `onSomethingChanged` on either side: items in arrival order, each with its keys sorted. */
    interface ChangeMessage {
        items: Json[];
    }

    /** The three global functions the window calls, each with a string of compact JSON (parse it with `JSON.parse`). */
    interface Callbacks {
        /** Teacher: JSON text of a `TeacherOpening`. Student: of a `StudentOpening`. */
        onSomethingAdded(text: string): void;
        /** JSON text of a `ChangeMessage`. */
        onSomethingChanged(text: string): void;
        /** The client closes the window; it may be destroyed right afterwards. */
        onSomethingRemoved(): void;
    }
}

/** Set up by the window before the page's own scripts run; missing in an ordinary browser. */
declare var tamsel: Tamsel.Bridge;

interface Window {
    onSomethingAdded?: Tamsel.Callbacks['onSomethingAdded'];
    onSomethingChanged?: Tamsel.Callbacks['onSomethingChanged'];
    onSomethingRemoved?: Tamsel.Callbacks['onSomethingRemoved'];
}
