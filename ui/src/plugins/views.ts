import type { ComponentType } from 'preact';
import type { CalendarModeBand, CalendarModeItem, PluginPanel, PluginSettingsSection } from '../bridge/bridge';
import { NotesPanel } from './notes/NotesPanel';

export interface PluginPanelProps {
  panel: PluginPanel;
  /** The parameters the panel was opened with (for example a link's value). */
  params: Record<string, unknown>;
}

/**
 * The panel views of the plugins by the name their manifest gives (`view`). Each plugin's views live
 * in `ui/src/plugins/<id>/` and join this table with one line.
 */
export const panelViews: Readonly<Record<string, ComponentType<PluginPanelProps>>> = {
  NotesPanel,
};

export interface PluginSettingsProps {
  section: PluginSettingsSection;
}

/**
 * The settings sections of the plugins by the name their manifest gives (`view`); each plugin adds
 * its own with one line, as for panels.
 */
export const settingsViews: Readonly<Record<string, ComponentType<PluginSettingsProps>>> = {};

export interface CalendarEditorProps {
  /** The key of the calendar mode the editor belongs to. */
  mode: string;
  /** The item to edit, or null for a new one over `span`. */
  item: CalendarModeItem | CalendarModeBand | null;
  /** The drawn time span of a new item (milliseconds), or null when an item is edited. */
  span: { start: number; end: number } | null;
  onClose: () => void;
}

/**
 * The editors of calendar modes by the name their manifest gives (`editor`): they open on an item of
 * the mode or on a span drawn in it. Each plugin adds its own with one line, as for panels.
 */
export const calendarEditorViews: Readonly<Record<string, ComponentType<CalendarEditorProps>>> = {};
