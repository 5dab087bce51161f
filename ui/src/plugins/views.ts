import type { ComponentType } from 'preact';
import type {
  CalendarModeBand,
  CalendarModeItem,
  PluginHeaderWidget,
  PluginPanel,
  PluginSettingsSection,
  PluginWorkspaceHome,
} from '../bridge/bridge';
import type { PanelControls } from './panel-controls';
import { NotesPanel } from './notes/NotesPanel';

export interface PluginPanelProps {
  panel: PluginPanel;
  /** The parameters the panel was opened with (for example a link's value). */
  params: Record<string, unknown>;
  /** Where the panel offers its close check and the parameters it reopens with after help. */
  controls?: PanelControls;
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

export interface PluginHeaderWidgetProps {
  widget: PluginHeaderWidget;
  /** Opens the widget's panel; absent when the widget names none. */
  openPanel?: () => void;
}

/**
 * The header widgets of the plugins by the name their manifest gives (`view`); each plugin adds its
 * own with one line, as for panels.
 */
export const headerWidgetViews: Readonly<Record<string, ComponentType<PluginHeaderWidgetProps>>> = {};

export interface WorkspaceHomeProps {
  home: PluginWorkspaceHome;
}

/**
 * The workspace home views of the plugins by the name their manifest gives (`workspaceHome.view`);
 * each plugin adds its own with one line, as for panels.
 */
export const workspaceHomeViews: Readonly<Record<string, ComponentType<WorkspaceHomeProps>>> = {};
