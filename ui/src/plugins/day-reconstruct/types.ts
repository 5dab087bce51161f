/** The view models of the day panel, as the core computes them (query.day*). */
export interface Combo {
  projectId: string;
  activityId: string;
  label: string;
}

export interface SuggestionView extends Combo {
  reason: string;
  reasonText: string;
}

export interface DayItem {
  key: string;
  type: 'entry' | 'gap' | 'break' | 'ignored' | 'leading-edge' | 'trailing-edge';
  start: number;
  end: number;
  startText: string;
  endText: string;
  durationText: string;
  emptyDay: boolean;
  boundaryText: string;
  entry: {
    id: string;
    projectName: string;
    projectColor: string | null;
    activityName: string | null;
    note: string;
    locked: boolean;
    running: boolean;
  } | null;
  range: { start: string; end: string; label: string; source: string } | null;
  gap: {
    best: SuggestionView | null;
    fillTooltip: string | null;
    fillWith: (Combo & { menuLabel: string }) | null;
    likeBefore: Combo | null;
    likeAfter: Combo | null;
    canExtendPrevious: boolean;
    canMoveFollowing: boolean;
  } | null;
}

export interface DayView {
  date: string;
  previousDate: string;
  nextDate: string;
  gapCount: number;
  gapText: string;
  overridden: boolean;
  items: DayItem[];
  mergeGroups: { entryIds: string[] }[];
  canUndoLast: boolean;
  hasDrafts: boolean;
}

export interface DurationChoice {
  minutes: number;
  label: string;
  end: string;
}

export interface DurationsView {
  options: DurationChoice[];
  current: string | null;
  currentMinutes: number;
}

export interface EditorView {
  title: string;
  mode: 'create' | 'edit' | 'break' | 'draft';
  entryId: string;
  draftId: string;
  locked: boolean;
  start: string;
  end: string;
  projectId: string;
  activityId: string;
  note: string;
  label: string;
  formerStart?: string;
  formerEnd?: string;
  laterCount: number;
  moveHint: string;
  recommended: SuggestionView | null;
  more: SuggestionView[];
  choices: { projects: { id: string; name: string }[]; activities: Record<string, { id: string; name: string }[]> };
  durations: DurationsView;
}

export interface DraftView {
  id: string;
  startText: string;
  endText: string;
  durationText: string;
  decision: 'unreviewed' | 'selected' | 'skipped';
  result: 'idle' | 'created' | 'error';
  dirty: boolean;
  stale: boolean;
  error: string;
  status: string;
  reasonText: string;
  combo: string | null;
  payloadText: string;
}

export interface BatchView {
  open: boolean;
  drafts: DraftView[];
  summary: string;
  unreviewedText: string | null;
  createLabel: string;
  canCreate: boolean;
  dirty: boolean;
}

export interface RangeValue {
  start: string;
  end: string;
  label: string;
  source?: string;
}

export interface ProfileDayValue {
  active: boolean;
  start: string;
  end: string;
  breaks: RangeValue[];
}

export type ProfileValue = Record<string, ProfileDayValue>;

export interface ProfileView {
  stored: ProfileValue;
  profile: ProfileValue;
  errors: string[];
  errorsByDay: Record<string, string[]>;
  unsaved: boolean;
  canCopyMonday: boolean;
  copied: ProfileValue;
}

export interface OverrideView {
  date: string;
  title: string;
  exists: boolean;
  active: boolean;
  start: string;
  end: string;
  breaks: RangeValue[];
  ignoredRanges: RangeValue[];
}

/** What the target of the block editor is. */
export interface EditorTarget {
  kind: 'gap' | 'leading-edge' | 'trailing-edge' | 'entry' | 'break' | 'draft';
  start: number;
  end: number;
  entryId?: string;
  draftId?: string;
}
