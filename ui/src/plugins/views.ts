/** The props the hosts give the views plugins register (./registry). */
import type {
  CalendarModeBand,
  CalendarModeItem,
  PluginHeaderWidget,
  PluginPanel,
  PluginSettingsSection,
  PluginWorkspaceHome,
} from '../bridge/bridge';
import type { PanelControls } from './panel-controls';

export interface PluginPanelProps {
  panel: PluginPanel;
  /** The parameters the panel was opened with (for example a link's value). */
  params: Record<string, unknown>;
  /** Where the panel offers its close check and the parameters it reopens with after help. */
  controls?: PanelControls;
}

export interface PluginSettingsProps {
  section: PluginSettingsSection;
}

export interface CalendarEditorProps {
  /** The key of the calendar mode the editor belongs to. */
  mode: string;
  /** The item to edit, or null for a new one over `span`. */
  item: CalendarModeItem | CalendarModeBand | null;
  /** The drawn time span of a new item (milliseconds), or null when an item is edited. */
  span: { start: number; end: number } | null;
  onClose: () => void;
}

export interface PluginHeaderWidgetProps {
  widget: PluginHeaderWidget;
  /** Opens the widget's panel; absent when the widget names none. */
  openPanel?: () => void;
}

export interface WorkspaceHomeProps {
  home: PluginWorkspaceHome;
}
