import type { Activity, AppSettings, Capabilities, CompanyProfile, Customer, MainView, OnboardingPlugin, OnboardingView, Project, ProjectRow, SettingsView } from '../src/bridge/bridge';
import { installBridge, refusal, type MockBridge } from './helpers';

export const allCapabilities: Capabilities = {
  timeTracking: true,
  ownMasterData: true,
  company: true,
  tax: true,
  invoicing: true,
  teamCatalog: false,
  teamReports: false,
  reportInbox: false,
};

export const defaultSettings: AppSettings = {
  onboardingCompleted: true,
  confirmEntryDelete: true,
  showCalendarJump: true,
  showHeaderClock: true,
  headerClockStyle: 'analog',
  headerActionsCollapsed: false,
  collapseRepeatedNotes: true,
  timesheetTwoColumns: false,
  idleNudgeEnabled: true,
  idleNudgeMinutes: 15,
  timeInputMode: 'select',
  timePickerMinTime: '06:00',
  timePickerMaxTime: '22:00',
  timePickerMinuteStep: 15,
  liveHelp: { enabled: true, mode: 'compact', delayMs: 450, showDisabledHints: true },
  workdayStartMinutes: 480,
  workdayEndMinutes: 1020,
  backupReminderEnabled: true,
  encryptBackups: true,
  backupReminderDays: 14,
  lastBackupAt: 0,
  backupReminderDismissedAt: 0,
};

export const defaultCompany: CompanyProfile = {
  name: 'Acme',
  logo: '',
  address: 'Main St 1',
  vatId: '',
  email: '',
  phone: '',
  iban: '',
  bic: '',
  bank: '',
  smallBusiness: false,
  vatRate: 19,
  invoiceNumberPrefix: 'RE-',
  nextInvoiceNumber: 1,
  paymentTermDays: 14,
  roundingMode: 'nearest',
  invoiceInlineItemLimit: 8,
  currency: 'EUR',
};

export function project(id: string, name: string, extra: Partial<Project> = {}): Project {
  return {
    id,
    name,
    color: null,
    defaultActivityId: null,
    createdAt: 1,
    hourlyRate: 0,
    budget: null,
    customerId: null,
    ...extra,
  };
}

export interface FakeState {
  projects: Project[];
  selectedProjectId: string | null;
  timerProjectId: string | null;
  invoiced: Set<string>;
  totals: Record<string, number>;
  customers: Customer[];
  activities: Activity[];
  capabilities: Capabilities;
  company: CompanyProfile;
  settings: AppSettings;
  scope: 'project' | 'global' | 'mixed';
  minimumInvoiceNumber: number;
  revision: number;
  offeredPlugins: OnboardingPlugin[];
  pluginSwitches: Record<string, boolean>;
}

export function fakeState(extra: Partial<FakeState> = {}): FakeState {
  return {
    projects: [],
    selectedProjectId: null,
    timerProjectId: null,
    invoiced: new Set(),
    totals: {},
    customers: [],
    activities: [],
    capabilities: { ...allCapabilities },
    company: { ...defaultCompany },
    settings: structuredClone(defaultSettings),
    scope: 'project',
    minimumInvoiceNumber: 1,
    revision: 1,
    offeredPlugins: [],
    pluginSwitches: {},
    ...extra,
  };
}

export function mainView(state: FakeState, projectLimit = 50): MainView {
  const row = (p: Project): ProjectRow => ({
    project: p,
    customerName: state.customers.find((c) => c.id === p.customerId)?.name ?? null,
    totalMs: state.totals[p.id] ?? 0,
    budget: null,
    hasInvoicedEntries: state.invoiced.has(p.id),
  });
  const selected = state.projects.find((p) => p.id === state.selectedProjectId);
  return {
    projects: state.projects.slice(0, projectLimit).map(row),
    projectCount: state.projects.length,
    projectPage: 50,
    selectedRow: selected ? row(selected) : null,
    selectedProjectId: state.selectedProjectId,
    timerProjectId: state.timerProjectId,
    activityScope: state.scope,
    currency: state.company.currency,
    capabilities: state.capabilities,
    settings: state.settings,
  };
}

export function settingsView(state: FakeState): SettingsView {
  return {
    company: state.company,
    settings: state.settings,
    customers: state.customers.map((customer) => ({
      customer,
      projectCount: state.projects.filter((p) => p.customerId === customer.id).length,
    })),
    activityScope: state.scope,
    globalActivities: state.activities.filter((a) => a.projectId === null),
    minimumInvoiceNumber: state.minimumInvoiceNumber,
    capabilities: state.capabilities,
  };
}

export function onboardingView(state: FakeState): OnboardingView {
  const { name, email, address, currency, paymentTermDays, smallBusiness, vatRate, invoiceNumberPrefix } = state.company;
  return {
    due: !state.settings.onboardingCompleted && state.projects.length === 0 && !name && !address,
    company: { name, email, address, currency, paymentTermDays, smallBusiness, vatRate, invoiceNumberPrefix },
    plugins: state.offeredPlugins,
  };
}

/** A small stand-in for the core: enough rules to drive the views, with the core's refusals. */
export function installFakeCore(state: FakeState): MockBridge {
  let bridge: MockBridge;
  const changed = (...keys: string[]) => {
    state.revision++;
    queueMicrotask(() => void bridge.emit('changed', { revision: state.revision, keys }));
  };
  const find = (id: unknown) => {
    const found = state.projects.find((p) => p.id === id);
    if (!found) throw refusal('projectNotFound', 'The project was not found.');
    return found;
  };
  let counter = 100;
  bridge = installBridge({
    'query.mainView': ({ projectLimit }) => mainView(state, typeof projectLimit === 'number' ? projectLimit : undefined),
    'query.customers': () => state.customers,
    'query.settingsView': () => settingsView(state),
    'query.projectActivities': ({ projectId }) => state.activities.filter((a) => a.projectId === projectId || (state.scope !== 'project' && a.projectId === null)),
    'query.nextFreeInvoiceNumber': () => state.minimumInvoiceNumber,
    'core.addProject': ({ name }) => {
      const trimmed = String(name).trim();
      if (!trimmed) throw refusal('projectNameRequired', 'Please enter a project name.');
      const created = project(`project-${counter++}`, trimmed);
      state.projects.push(created);
      state.selectedProjectId = created.id;
      changed('projects', 'selectedProjectId');
      return created;
    },
    'core.cloneProject': ({ projectId }) => {
      const source = find(projectId);
      const clone = { ...source, id: `project-${counter++}`, name: `${source.name} (copy)` };
      state.projects.splice(state.projects.indexOf(source) + 1, 0, clone);
      changed('projects', 'activities');
      return clone;
    },
    'core.deleteProject': ({ projectId }) => {
      const target = find(projectId);
      if (state.invoiced.has(target.id)) {
        throw refusal('projectHasInvoicedEntries', 'This project contains invoiced entries and cannot be deleted. Cancel the related invoices first.');
      }
      state.projects = state.projects.filter((p) => p !== target);
      changed('projects', 'entries');
      return null;
    },
    'core.selectProject': ({ projectId }) => {
      find(projectId);
      if (state.timerProjectId && state.timerProjectId !== projectId) {
        throw refusal('timerProjectSwitch', 'The project cannot be changed while a timer is running.');
      }
      state.selectedProjectId = String(projectId);
      changed('selectedProjectId');
      return null;
    },
    'core.updateProject': ({ projectId, changes }) => {
      const target = find(projectId);
      Object.assign(target, changes);
      changed('projects');
      return target;
    },
    'core.moveProject': ({ projectId, targetIndex }) => {
      const target = find(projectId);
      const list = state.projects.filter((p) => p !== target);
      list.splice(Math.max(0, Math.min(list.length, Math.trunc(Number(targetIndex)))), 0, target);
      state.projects = list;
      changed('projects');
      return list;
    },
    'core.saveCompany': ({ changes }) => {
      Object.assign(state.company, changes);
      changed('company');
      return state.company;
    },
    'core.saveSettings': ({ changes }) => {
      Object.assign(state.settings, changes);
      changed('settings');
      return state.settings;
    },
    'core.addCustomer': (args) => {
      const customer: Customer = {
        id: `customer-${counter++}`,
        name: String(args.name),
        address: String(args.address ?? ''),
        email: String(args.email ?? ''),
        number: String(args.number ?? ''),
        createdAt: 1,
      };
      state.customers.push(customer);
      changed('customers');
      return customer;
    },
    'core.updateCustomer': ({ customerId, changes }) => {
      const customer = state.customers.find((c) => c.id === customerId);
      if (!customer) throw refusal('customerNotFound', 'The customer was not found.');
      Object.assign(customer, changes);
      changed('customers');
      return customer;
    },
    'core.deleteCustomer': ({ customerId }) => {
      state.customers = state.customers.filter((c) => c.id !== customerId);
      changed('customers', 'projects');
      return null;
    },
    'core.setActivityScope': ({ scope }) => {
      state.scope = scope as FakeState['scope'];
      changed('activityScope', 'activities');
      return state.scope;
    },
    'core.removeUnusedProjectActivities': () => 0,
    'query.onboarding': () => onboardingView(state),
    'security.status': () => ({ passwordSet: false, encryptionSetUp: false, encryptionActive: false, degraded: false, minLength: 4, locked: false }),
    'core.completeOnboarding': ({ company, plugins }) => {
      Object.assign(state.company, company);
      Object.assign(state.pluginSwitches, plugins);
      state.settings.onboardingCompleted = true;
      changed('company', 'settings', 'plugins');
      return null;
    },
    'core.skipOnboarding': () => {
      state.settings.onboardingCompleted = true;
      changed('settings', 'plugins');
      return null;
    },
    'core.setLanguage': () => null,
    'core.setTheme': () => null,
    'app.ready': () => null,
  });
  return bridge;
}
